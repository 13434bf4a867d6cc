#pragma once
// The reference transform of the block analysis: the direct sum over every sample for every
// bin 0..N/2, one cosine and one sine per term, exactly as the board's tools always computed
// it. Slow (N^2/2 terms); the fast transform is held to it.
#include <cstdint>

void DirectSumSpectrum(const int16_t* samples, unsigned n, double* amplitudes);

// Both wires of a channel's block, each by the direct sum.
void DirectSumPairSpectrum(const int16_t* wire0, const int16_t* wire1, unsigned n, double* amplitudes0,
                           double* amplitudes1);
