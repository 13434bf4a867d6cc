#pragma once
// The fixed-point arithmetic of a TIRM channel's calibration words, shared by the board's
// firmware (which computes the UW and US streams it sends) and the calibration extension
// (which computes the same streams from a recorded block).
//
//   Mul0 = word * 2 / 65536   (0 .. just under 2)   maps a wire-0 count onto the wire-1 scale
//   Sub1 = the signed word, in counts
//   MulU = word / 65536       (0 .. just under 1)   volts per count of UW
//
//   UW = W0 * Mul0 + Sub1 - W1,  US = UW * MulU, both rounded half up in 32-bit arithmetic.
#include <cmath>
#include <cstdint>

#include "common/tirm_message.h"

// Coefficient words, rounded half up and kept as their low 16 bits.
inline uint16_t Mul0Word(double mul0) {
    return static_cast<uint16_t>(static_cast<int64_t>(std::floor(mul0 / 2 * 65536 + 0.5)));
}
inline int16_t Sub1Word(double sub1) {
    // Offset into the positive range first, so that negative values round the same way.
    return static_cast<int16_t>(static_cast<int64_t>(std::floor(sub1 + 1073741824.0 + 0.5)) - 1073741824);
}
inline uint16_t MulUWord(double mulU) {
    return static_cast<uint16_t>(static_cast<int64_t>(std::floor(mulU * 65536 + 0.5)));
}

inline double DecodeMul0(uint16_t word) {
    return word * 2.0 / 65536.0;
}
inline double DecodeSub1(int16_t word) {
    return word;
}
inline double DecodeMulU(uint16_t word) {
    return word / 65536.0;
}

// The product's 32 bits times 1/65536, rounded half up: the bias 0x40008000 (0x8000 for the
// rounding, 0x40000000 taken off again as 0x4000 after the shift) keeps the shifted value
// non-negative for products above -2^30. Products are formed in unsigned arithmetic, which
// gives the same 32 bits as the board's signed multiply without overflow.
inline int32_t FixedMulRound(uint32_t productBits) {
    return static_cast<int32_t>((productBits + 0x40008000u) >> 16) - 0x4000;
}

struct DiffSample {
    int16_t uw;
    int16_t us;
};

inline DiffSample CalcDiffSample(int16_t w0, int16_t w1, const MezRomRecord& rom) {
    int32_t t = FixedMulRound(static_cast<uint32_t>(static_cast<int32_t>(w0)) * 2u * rom.mul0);
    int32_t uw = static_cast<int32_t>(static_cast<uint32_t>(t) + static_cast<uint32_t>(rom.sub1) -
                                      static_cast<uint32_t>(static_cast<int32_t>(w1)));
    int32_t us = FixedMulRound(static_cast<uint32_t>(uw) * rom.mulU);
    return DiffSample{static_cast<int16_t>(uw), static_cast<int16_t>(us)};
}
