#include "dsp/any_length_transform.h"

#include <bit>

#include "dsp/vector_clones.h"

AnyLengthTransform::AnyLengthTransform(size_t n) : n_(n) {
    if (std::has_single_bit(n)) {
        fft_ = std::make_unique<PowerOfTwoFft>(n);
        for (size_t k = 0; k < n; ++k) order_.push_back(static_cast<uint32_t>(fft_->BitReversed(k)));
    } else {
        chirp_ = std::make_unique<ChirpTransform>(n, n);
    }
}

VEXO_VECTOR_CLONES
void AnyLengthTransform::Transform(double* re, double* im, double* outRe, double* outIm) {
    if (chirp_) {
        chirp_->Transform(re, im, outRe, outIm);
        return;
    }
    fft_->Forward(re, im);
    for (size_t k = 0; k < n_; ++k) {
        outRe[k] = re[order_[k]];
        outIm[k] = im[order_[k]];
    }
}
