#include "dsp/real_spectrum.h"

#include <cmath>
#include <numbers>

#include "dsp/vector_clones.h"

RealSpectrum::RealSpectrum(unsigned n) : n_(n) {
    const unsigned half = n / 2;
    if (n % 2 == 0) {
        pairs_ = std::make_unique<AnyLengthTransform>(half);
        for (unsigned k = 0; k <= half; ++k) {
            const double angle = -2 * std::numbers::pi * k / n;
            rootRe_.push_back(std::cos(angle));
            rootIm_.push_back(std::sin(angle));
        }
        inRe_.resize(half);
        inIm_.resize(half);
        outRe_.resize(half);
        outIm_.resize(half);
    } else {
        chirp_ = std::make_unique<ChirpTransform>(n, half + 1);
        inRe_.resize(n);
    }
}

VEXO_VECTOR_CLONES
void RealSpectrum::Amplitudes(const int16_t* samples, double* amplitudes) {
    const double scale = 2.0 / n_;
    if (n_ % 2) {
        for (unsigned i = 0; i < n_; ++i) inRe_[i] = samples[i];
        chirp_->Magnitudes(inRe_.data(), scale, amplitudes);
        return;
    }
    PairsTransform(samples);
    UnpackEven(amplitudes);
}

// Z_k, k < n/2, of z_m = x_{2m} + i x_{2m+1}, into outRe_, outIm_.
void RealSpectrum::PairsTransform(const int16_t* samples) {
    const unsigned half = n_ / 2;
    VEXO_NO_OVERLAP
    for (unsigned m = 0; m < half; ++m) {
        inRe_[m] = samples[2 * m];
        inIm_[m] = samples[2 * m + 1];
    }
    pairs_->Transform(inRe_.data(), inIm_.data(), outRe_.data(), outIm_.data());
}

// X_k = E_k + w^k O_k with E_k = (Z_k + conj Z_{h-k}) / 2 and O_k = (Z_k - conj Z_{h-k}) / 2i,
// the transforms of the even and of the odd samples (h = n/2, Z_h = Z_0).
VEXO_VECTOR_CLONES
void RealSpectrum::UnpackEven(double* amplitudes) const {
    const unsigned half = n_ / 2;
    const double scale = 2.0 / n_;
    // Bins 0 and n/2: the sum and the difference of the even and the odd samples' sums.
    amplitudes[0] = scale * std::fabs(outRe_[0] + outIm_[0]);
    amplitudes[half] = scale * std::fabs(outRe_[0] - outIm_[0]);
    const double* __restrict zRe = outRe_.data();
    const double* __restrict zIm = outIm_.data();
    const double* __restrict wr = rootRe_.data();
    const double* __restrict wi = rootIm_.data();
    VEXO_NO_OVERLAP
    for (unsigned k = 1; k < half; ++k) {
        const double zr = zRe[k], zi = zIm[k], cr = zRe[half - k], ci = -zIm[half - k];
        const double er = (zr + cr) / 2, ei = (zi + ci) / 2;
        const double orr = (zi - ci) / 2, oi = (cr - zr) / 2;  // (Z_k - conj Z_{h-k}) / 2i
        const double xr = er + wr[k] * orr - wi[k] * oi;
        const double xi = ei + wr[k] * oi + wi[k] * orr;
        amplitudes[k] = scale * std::sqrt(xr * xr + xi * xi);
    }
}
