#pragma once
// "00" to "99" back to back, for writing decimal digits two at a time.

struct DigitPairs {
    char text[200];
    constexpr DigitPairs() : text() {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};

inline constexpr DigitPairs kDigitPairs;
