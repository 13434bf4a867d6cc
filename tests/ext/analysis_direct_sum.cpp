/*
 * Gets each bin's amplitude straight from the definition, at n terms a bin; the pair version runs
 * it once per wire, with nothing shared between the two.
 */
#include "analysis_direct_sum.h"

#include <cmath>
#include <numbers>

void DirectSumSpectrum(const int16_t* samples, unsigned n, double* amplitudes) {
    for (unsigned j = 0; j <= n / 2; ++j) {
        double re = 0, im = 0;
        for (unsigned i = 0; i < n; ++i) {
            const double g = (i * 2 * std::numbers::pi / n) * j;
            re += samples[i] * std::cos(g);
            im -= samples[i] * std::sin(g);
        }
        // Scaled by 2/n: a 637-count sine centred on an inner bin reads 637.
        amplitudes[j] = 2 * std::sqrt(re * re + im * im) / n;
    }
}

void DirectSumPairSpectrum(const int16_t* wire0, const int16_t* wire1, unsigned n, double* amplitudes0,
                           double* amplitudes1) {
    DirectSumSpectrum(wire0, n, amplitudes0);
    DirectSumSpectrum(wire1, n, amplitudes1);
}
