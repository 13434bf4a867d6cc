#pragma once
// Text eight bytes at a time: finding a byte, copying short pieces without a library call,
// and writing CR and LF as spaces (the text of a log line never breaks the line).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace printfwords {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// 0x80 in each byte of x that is zero, 0 in the others (exact: nothing carries between bytes).
constexpr uint64_t ZeroBytes(uint64_t x) {
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The bytes of the word with every CR and LF made a space.
template <typename Word>
inline Word BlankWord(Word word) {
    constexpr uint64_t kUnused = sizeof(Word) == 8 ? 0 : ~0ull << (8 * sizeof(Word));
    // Bytes beyond a short word hold a plain letter.
    uint64_t w = word | (kUnused & (kOnes * 'A'));
    // Quick test first: most words have no byte below 0x0E, so neither CR nor LF.
    if (((w - kOnes * 0x0E) & ~w & kHighs) == 0) return word;
    uint64_t found = ZeroBytes(w ^ (kOnes * '\r')) | ZeroBytes(w ^ (kOnes * '\n'));
    uint64_t bytes = (found >> 7) * 0xFF;
    return static_cast<Word>((w & ~bytes) | ((kOnes * ' ') & bytes));
}

template <typename Word, bool kBlank>
[[gnu::always_inline]] inline void CopyWord(char* to, const char* from) {
    Word w;
    std::memcpy(&w, from, sizeof w);
    if constexpr (kBlank) w = BlankWord(w);
    std::memcpy(to, &w, sizeof w);
}

// n bytes (sizeof(Word) <= n <= 2 * sizeof(Word)) by two overlapping moves inside both ranges.
template <typename Word, bool kBlank>
[[gnu::always_inline]] inline void CopyTwoWords(char* to, const char* from, size_t n) {
    Word a, b;
    std::memcpy(&a, from, sizeof a);
    std::memcpy(&b, from + n - sizeof b, sizeof b);
    if constexpr (kBlank) {
        a = BlankWord(a);
        b = BlankWord(b);
    }
    std::memcpy(to, &a, sizeof a);
    std::memcpy(to + n - sizeof b, &b, sizeof b);
}

// Copies n bytes, with CR and LF written as spaces when kBlank is set.
template <bool kBlank>
[[gnu::always_inline]] inline void CopyText(char* to, const char* from, size_t n) {
    if (n > 16) {
        if constexpr (!kBlank) {
            std::memcpy(to, from, n);
        } else {
            size_t i = 0;
            for (; i + 8 <= n; i += 8) CopyWord<uint64_t, true>(to + i, from + i);
            if (i < n) CopyWord<uint64_t, true>(to + n - 8, from + n - 8);
        }
    } else if (n >= 8) {
        CopyTwoWords<uint64_t, kBlank>(to, from, n);
    } else if (n >= 4) {
        CopyTwoWords<uint32_t, kBlank>(to, from, n);
    } else if (n >= 2) {
        CopyTwoWords<uint16_t, kBlank>(to, from, n);
    } else if (n == 1) {
        char c = *from;
        *to = kBlank && (c == '\r' || c == '\n') ? ' ' : c;
    }
}

// The first c in [f, end), or end. begin <= f is where the text starts: a last piece
// shorter than eight bytes is read as the word that ends at end when the text is that long.
inline const char* Find(const char* begin, const char* f, const char* end, char c) {
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t pattern = kOnes * static_cast<uint8_t>(c);
        while (end - f >= 8) {
            uint64_t word;
            std::memcpy(&word, f, 8);
            uint64_t found = ZeroBytes(word ^ pattern);
            if (found) return f + (std::countr_zero(found) >> 3);
            f += 8;
        }
        if (f < end && end - begin >= 8) {
            uint64_t word;
            std::memcpy(&word, end - 8, 8);
            size_t before = static_cast<size_t>(8 - (end - f));  // bytes of the word before f
            uint64_t found = ZeroBytes(word ^ pattern) >> (8 * before);
            return found ? f + (std::countr_zero(found) >> 3) : end;
        }
    }
    while (f < end && *f != c) ++f;
    return f;
}

}  // namespace printfwords
