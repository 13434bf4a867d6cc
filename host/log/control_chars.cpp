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

}  // namespace

size_t BlankControls(char* text, size_t length, char blank) {
    size_t i = FirstSuspect(text, length);
    size_t out = i;
    auto* bytes = reinterpret_cast<unsigned char*>(text);
    while (i < length) {
        unsigned char c = bytes[i];
        if (c < 0x20 || c == 0x7F) {
            bytes[out++] = static_cast<unsigned char>(blank);
            ++i;
        } else if (c < 0x80) {
            bytes[out++] = c;
            ++i;
        } else if (size_t n = Utf8CharacterLength(bytes + i, length - i); n == 0) {
            bytes[out++] = c < 0xA0 ? static_cast<unsigned char>(blank) : c;  // stray: only C1 is blanked
            ++i;
        } else if (IsC1Character(bytes + i, n)) {
            bytes[out++] = static_cast<unsigned char>(blank);
            i += n;
        } else {
            std::memmove(bytes + out, bytes + i, n);
            out += n;
            i += n;
        }
    }
    return out;
}

bool HoldsNoControls(const char* text, size_t length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = FirstSuspect(text, length); i < length;) {
        unsigned char c = bytes[i];
        if (c < 0x20 || c == 0x7F) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t n = Utf8CharacterLength(bytes + i, length - i);
        if (n == 0 ? c < 0xA0 : IsC1Character(bytes + i, n)) return false;
        i += n == 0 ? 1 : n;
    }
    return true;
}
