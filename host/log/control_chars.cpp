#include "log/control_chars.h"

#include <cstdint>
#include <cstring>

#include "log/printf_words.h"

namespace {

using printfwords::kHighs;
using printfwords::kOnes;

// 0x80 in (at least) every byte of the word that may need a look: below 0x20, DEL or above
// 0x7F. Bytes above a byte below 0x20 may be flagged as well; they are only looked at.
constexpr uint64_t Suspects(uint64_t w) {
    uint64_t low = (w - kOnes * 0x20) & ~w;
    return (low | w | printfwords::ZeroBytes(w ^ (kOnes * 0x7F))) & kHighs;
}

// Index of the first byte that may need a look, or length.
size_t FirstSuspect(const char* text, size_t length) {
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        std::memcpy(&w, text + i, 8);
        if (Suspects(w)) break;
    }
    return i;
}

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 character that starts with lead byte c (0x80 or above) at
// text[0], or 0 when none starts there.
size_t Utf8CharacterLength(const unsigned char* text, size_t length) {
    unsigned char c = text[0];
    size_t need;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        need = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (length < need || text[1] < low || text[1] > high) return 0;
    for (size_t k = 2; k < need; ++k)
        if (!IsContinuation(text[k])) return 0;
    return need;
}

bool IsC1Character(const unsigned char* text, size_t characterLength) {
    return characterLength == 2 && text[0] == 0xC2 && text[1] < 0xA0;
}

// The character that starts at text[0] (length >= 1): the bytes it takes, and whether it is a
// control.
struct Character {
    size_t length;
    bool control;
};

Character CharacterAt(const unsigned char* text, size_t length) {
    unsigned char c = text[0];
    if (c < 0x20 || c == 0x7F) return {1, true};
    if (c < 0x80) return {1, false};
    size_t n = Utf8CharacterLength(text, length);
    if (n == 0) return {1, c < 0xA0};  // stray: only C1 is a control
    return {n, IsC1Character(text, n)};
}

}  // namespace

size_t BlankControls(char* text, size_t length, char blank) {
    size_t i = FirstSuspect(text, length);
    size_t out = i;
    auto* bytes = reinterpret_cast<unsigned char*>(text);
    while (i < length) {
        Character character = CharacterAt(bytes + i, length - i);
        if (character.control) {
            bytes[out++] = static_cast<unsigned char>(blank);
            i += character.length;
        } else {
            for (size_t k = 0; k < character.length; ++k) bytes[out++] = bytes[i++];
        }
    }
    return out;
}

bool HoldsNoControls(const char* text, size_t length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = FirstSuspect(text, length); i < length;) {
        Character character = CharacterAt(bytes + i, length - i);
        if (character.control) return false;
        i += character.length;
    }
    return true;
}
