/*
 * Supplies the random draws and the electrical model behind a channel's samples. TirmSeed turns
 * seed, board, address and purpose into a generator state, TrueWires draws zero levels, gains and
 * phase from one such state, and ConverterCount turns a voltage into a count. Results repeat only
 * while the order and number of draws stay the same.
 */
#include "tirm/wire_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace boardsim {

uint64_t SplitMix64::Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t SplitMix64::Next() {
    return Mix(state_ += 0x9E3779B97F4A7C15ull);
}

double SplitMix64::Uniform() {
    // 53 bits fit a double exactly, so the largest result is 1 - 2^-53, still below 1.
    return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

double SplitMix64::Gaussian() {
    if (hasSpare_) {
        hasSpare_ = false;
        return spare_;
    }
    double x, y, r;
    do {
        x = 2 * Uniform() - 1;
        y = 2 * Uniform() - 1;
        r = x * x + y * y;
    } while (r >= 1 || r == 0);  // r in (0, 1): the logarithm is finite and negative
    const double f = std::sqrt(-2 * std::log(r) / r);
    spare_ = y * f;
    hasSpare_ = true;
    return x * f;
}

uint64_t TirmSeed(uint32_t seed, uint32_t board, uint16_t address, TirmStream stream) {
    // Mixed first: the keys of neighbouring channels differ in a few bits only.
    return SplitMix64::Mix((static_cast<uint64_t>(seed) << 32) | (static_cast<uint64_t>(board & 0xF) << 16) |
                           (static_cast<uint64_t>(stream) << 12) | (address & 0xFFFu));
}

ChannelWires TrueWires(const TirmBench& bench, uint32_t board, uint16_t address) {
    SplitMix64 draw(TirmSeed(bench.seed, board, address, TirmStream::Wires));
    ChannelWires c;
    for (int w = 0; w < 2; ++w) {
        c.wires.zero[w] = kNominalZero + kZeroSpread * (2 * draw.Uniform() - 1);
        c.wires.gain[w] = kNominalGain * (1 + kGainSpread * (2 * draw.Uniform() - 1));
    }
    c.phase = 2 * std::numbers::pi * draw.Uniform();
    // Replaced after all five draws, so the phase is the same with or without given wires.
    if (const TirmChannelSetup* setup = bench.ChannelSetup(board, address); setup && setup->wires)
        c.wires = *setup->wires;
    return c;
}

int16_t ConverterCount(double zero, double gain, double u, double noise) {
    // 100 V on a nominal wire without noise gives 2252.8, counted as 2253; 1200 V gives 4505.6,
    // clipped to 4095 before the cast.
    double count = std::floor(zero + gain * u + noise + 0.5);
    return static_cast<int16_t>(std::clamp(count, 0.0, static_cast<double>(kConverterMax)));
}

}  // namespace boardsim
