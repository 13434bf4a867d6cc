#pragma once
// The complex discrete Fourier transform of any length n >= 1, all n bins in natural order:
// straight through a power-of-two transform where n is a power of two (its bins read out of
// bit-reversed order), else through a chirp of all n bins.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/chirp_transform.h"
#include "dsp/power_of_two_fft.h"

class AnyLengthTransform {
  public:
    explicit AnyLengthTransform(size_t n);

    size_t length() const { return n_; }

    // Z_k, k < n, of re[0..n-1] + i im[0..n-1] into outRe, outIm; re and im are left unspecified.
    void Transform(double* re, double* im, double* outRe, double* outIm);

  private:
    size_t n_;
    std::unique_ptr<PowerOfTwoFft> fft_;     // n a power of two
    std::vector<uint32_t> order_;            // bin k of fft_ at order_[k]
    std::unique_ptr<ChirpTransform> chirp_;  // every other n
};
