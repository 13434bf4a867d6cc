#pragma once
// The wires of a simulated TIRM channel and its converter. The converter value of wire w is
// count = C_w + X_w * u_w plus noise, rounded to a whole count and clipped to the 12-bit
// converter's range 0..4095. Nominally C_w = 2048 counts and X_w = 2.048 counts per volt.
//
// Every channel draws its deviations from the bench's seed, so that a bench gives the same
// channels run after run. The draws come from SplitMix64 whose state starts at mix(key),
//     key = (seed << 32) | (board << 16) | (stream << 12) | channel address,
// mix being SplitMix64's output function, with stream 0 for the wires, 1 for the noise and 2
// for the lengths of the DATA messages; a uniform draw is an output's top 53 bits times
// 2^-53. The wires take the first five draws u1..u5 of stream 0:
//     C0 = 2048 + 8 (2 u1 - 1)    X0 = 2.048 (1 + 0.02 (2 u2 - 1))
//     C1 = 2048 + 8 (2 u3 - 1)    X1 = 2.048 (1 + 0.02 (2 u4 - 1))
//     phase of the sine steps = 2 pi u5
// so the zero levels lie within 8 counts (0.4 %) of 2048 and the gains within 2 % of nominal.
#include <cstdint>

#include "tirm/tirm_bench.h"

namespace boardsim {

constexpr double kNominalZero = 2048;
constexpr double kNominalGain = 2.048;  // counts per volt: 1000 V over 2048 counts
constexpr double kZeroSpread = 8;       // counts either way
constexpr double kGainSpread = 0.02;    // relative, either way
constexpr int32_t kConverterMax = 4095;

enum class TirmStream : uint32_t { Wires = 0, Noise = 1, MessageLengths = 2 };

class SplitMix64 {
  public:
    explicit SplitMix64(uint64_t state) : state_(state) {}
    // The output function: a well-mixed 64-bit value of z.
    static uint64_t Mix(uint64_t z);
    uint64_t Next();
    // Uniform in [0, 1).
    double Uniform();
    // Standard normal: Marsaglia's polar method, which makes two independent values of a pair
    // of uniform draws inside the unit circle; the second is kept for the next call. Cheaper than
    // Box-Muller's logarithm and cosine per value, and of the same distribution.
    double Gaussian();

  private:
    uint64_t state_;
    double spare_ = 0;
    bool hasSpare_ = false;
};

// The starting state of a channel's draws.
uint64_t TirmSeed(uint32_t seed, uint32_t board, uint16_t address, TirmStream stream);

struct ChannelWires {
    WireParameters wires;
    double phase = 0;  // radians
};

// The wires drawn from the seed, or those the bench gives for the channel.
ChannelWires TrueWires(const TirmBench& bench, uint32_t board, uint16_t address);

// The converter's value for voltage u on a wire with zero level and gain, with the noise
// (counts) already drawn.
int16_t ConverterCount(double zero, double gain, double u, double noise);

}  // namespace boardsim
