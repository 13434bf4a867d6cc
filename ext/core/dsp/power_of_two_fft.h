#pragma once
// The complex discrete Fourier transform of a power-of-two length, the engine under the block
// analysis's transforms of every length. Data are split into real and imaginary arrays.
//
// Forward takes natural order and leaves the bins in bit-reversed order; Inverse takes
// bit-reversed order and leaves natural order. A convolution (forward, a product bin by bin
// with a spectrum kept in the same bit-reversed order, inverse) never needs a permutation.
// Neither scales: Inverse(Forward(x)) is size() times x.
#include <cstddef>
#include <vector>

class PowerOfTwoFft {
  public:
    // size: a power of two from 1 up.
    explicit PowerOfTwoFft(size_t size);

    size_t size() const { return size_; }

    // X_k = sum_n x_n exp(-2 pi i n k / size), X_k left at position BitReversed(k).
    void Forward(double* re, double* im) const;
    // Forward of the data whose entries from leading on are taken as zero (never read), then
    // each bin times the kernel's (kept in bit-reversed order), into sum or added to it; with
    // finish, sum is then taken through Inverse as well. re and im are left unspecified.
    void ForwardTimes(double* re, double* im, size_t leading, const double* kernelRe, const double* kernelIm,
                      double* sumRe, double* sumIm, bool accumulate, bool finish) const;
    // x_n = sum_k X_k exp(+2 pi i n k / size), X_k read from position BitReversed(k).
    void Inverse(double* re, double* im) const;

    // The position of bin k in Forward's output.
    size_t BitReversed(size_t k) const;

  private:
    // Points of the parts that the inner stages work on one after the other.
    static constexpr size_t kBlock = 1024;

    // A pass over the data: two stages of half-spans 2 quarter and quarter (radix4), or one
    // stage of half-span quarter; its twiddles start at twiddles_[twiddles].
    struct Stage {
        size_t quarter;
        size_t twiddles;
        bool radix4;
    };

    static size_t Span(const Stage& stage);
    void ForwardPass(const Stage& stage, double* re, double* im, size_t extent) const;
    void InversePass(const Stage& stage, double* re, double* im, size_t extent) const;
    // The leading entries' zeros, then the stages that span more than block points over the
    // whole array; returns the first stage left.
    size_t ForwardOuterStages(double* re, double* im, size_t leading, size_t block) const;
    // Stages first.. (all but the last two) on one part of block points.
    void ForwardInnerStages(double* re, double* im, size_t block, size_t first) const;
    // The inverse's stages first.. on one part of block points, and its stages end-1..0 over
    // the whole array.
    void InverseInnerStages(double* re, double* im, size_t block, size_t first) const;
    void InverseOuterStages(double* re, double* im, size_t end) const;
    void SmallForwardTimes(double* re, double* im, size_t leading, const double* kernelRe, const double* kernelIm,
                           double* sumRe, double* sumIm, bool accumulate, bool finish) const;

    size_t size_;
    unsigned bits_;
    // Per radix-4 pass the real and imaginary parts of W^j, then of W^2j, then of W^3j
    // (W = exp(-2 pi i / 4 quarter), j < quarter), each array 8 doubles longer than its values;
    // per single stage those of exp(-pi i j / h).
    std::vector<Stage> stages_;
    std::vector<double> twiddles_;
};
