#pragma once
// The analysis of a wire's block behind every calibration step: the block trimmed to whole
// periods of the reference frequency, its mean, minimum and maximum, and the amplitude of each
// frequency bin 0..N/2. A step analyses both wires of a channel over the same trimmed length,
// through one transform for the two (AnalyseBlockPair); the live view analyses one wire.
#include <cstdint>

#include "dialog/item_records.h"

// Volts of one converter count (1000 V over 2048 counts).
constexpr double kVoltsPerCount = 0.48828125;
// Converter value of 0 V on a nominal wire.
constexpr double kNominalZero = 2048;
// Bins of the longest block: 0..2048/2.
constexpr unsigned kSpectrumBins = kBlockSamples / 2 + 1;

struct BlockSpectrum {
    double f0 = 0;   // reference frequency, hertz (input: trimming is to whole periods of it)
    unsigned N = 0;  // samples used after trimming; 0 when the block could not be analysed
    double amplitude[kSpectrumBins] = {};  // 2 |X_j| / N, counts, for j = 0..N/2
    double mean = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
};

// Writes the amplitudes 2 |X_j| / n of the bins j = 0..n/2 of samples[0..n-1] (1 <= n <= 2048).
using SpectrumTransform = void (*)(const int16_t* samples, unsigned n, double* amplitudes);

// The fast transform (RealSpectrum: much the same cost at every n), its tables kept per length.
void FastSpectrum(const int16_t* samples, unsigned n, double* amplitudes);

// Writes the amplitudes of wire0[0..n-1] and of wire1[0..n-1] as SpectrumTransform does each.
using PairSpectrumTransform = void (*)(const int16_t* wire0, const int16_t* wire1, unsigned n,
                                       double* amplitudes0, double* amplitudes1);

// The fast transform of both wires at once (PairSpectrum: much the same cost at every n), its
// tables kept per length.
void FastPairSpectrum(const int16_t* wire0, const int16_t* wire1, unsigned n, double* amplitudes0,
                      double* amplitudes1);

// Samples kept of a block of count samples: the whole periods of f0 whose length comes closest
// to a whole number of samples (the first such in period count wins), repeated as often as
// they fit. 0 when count is 0 or above 2048, f0 is not in (0, 500] hertz, or not one such
// stretch fits.
unsigned TrimmedLength(unsigned count, double f0);

// Analyses samples[0..count-1] into spectrum, keeping spectrum.f0; every other field is zeroed
// first and stays zero when the trimmed length is 0.
void AnalyseBlock(const int16_t* samples, unsigned count, BlockSpectrum& spectrum,
                  SpectrumTransform transform = FastSpectrum);

// A channel's block of two wires, wire0[0..count-1] and wire1[0..count-1], analysed into
// spectrum0 and spectrum1 as AnalyseBlock analyses each with f0, the trimmed length the same
// for both.
void AnalyseBlockPair(const int16_t* wire0, const int16_t* wire1, unsigned count, double f0,
                      BlockSpectrum& spectrum0, BlockSpectrum& spectrum1,
                      PairSpectrumTransform transform = FastPairSpectrum);

// Whole hertz of bin j of an N-sample spectrum (0 for an empty one).
inline unsigned BinFrequency(unsigned j, unsigned N) {
    return N ? 500u * j / N : 0u;
}
