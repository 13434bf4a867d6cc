#include "dsp/pair_spectrum.h"

#include <cmath>

#include "dsp/vector_clones.h"

PairSpectrum::PairSpectrum(unsigned n) : n_(n), transform_(n), inRe_(n), inIm_(n), outRe_(n), outIm_(n) {}

void PairSpectrum::Amplitudes(const int16_t* wire0, const int16_t* wire1, double* amplitudes0,
                              double* amplitudes1) {
    Transform(wire0, wire1);
    Unpack(amplitudes0, amplitudes1);
}

// Z_k, k < n, of z_t = wire0_t + i wire1_t, into outRe_, outIm_.
VEXO_VECTOR_CLONES
void PairSpectrum::Transform(const int16_t* wire0, const int16_t* wire1) {
    VEXO_NO_OVERLAP
    for (unsigned t = 0; t < n_; ++t) {
        inRe_[t] = wire0[t];
        inIm_[t] = wire1[t];
    }
    transform_.Transform(inRe_.data(), inIm_.data(), outRe_.data(), outIm_.data());
}

// 2 |W0_k| / n = |Z_k + conj Z_{n-k}| / n and 2 |W1_k| / n = |Z_k - conj Z_{n-k}| / n (Z_n = Z_0).
VEXO_VECTOR_CLONES
void PairSpectrum::Unpack(double* amplitudes0, double* amplitudes1) const {
    const double scale = 1.0 / n_;
    const double* __restrict zRe = outRe_.data();
    const double* __restrict zIm = outIm_.data();
    amplitudes0[0] = 2 * scale * std::fabs(zRe[0]);
    amplitudes1[0] = 2 * scale * std::fabs(zIm[0]);
    VEXO_NO_OVERLAP
    for (unsigned k = 1; k <= n_ / 2; ++k) {
        const double zr = zRe[k], zi = zIm[k], cr = zRe[n_ - k], ci = zIm[n_ - k];
        const double sumRe = zr + cr, sumIm = zi - ci;    // Z_k + conj Z_{n-k}
        const double diffRe = zr - cr, diffIm = zi + ci;  // Z_k - conj Z_{n-k}
        amplitudes0[k] = scale * std::sqrt(sumRe * sumRe + sumIm * sumIm);
        amplitudes1[k] = scale * std::sqrt(diffRe * diffRe + diffIm * diffIm);
    }
}
