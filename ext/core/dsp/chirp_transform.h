#pragma once
// The discrete Fourier transform of any length n, or its first bins only, as a convolution
// with a chirp (Bluestein's algorithm) through power-of-two transforms:
//   X_k = c_k sum_t (x_t c_t) conj(c_{k-t}),  c_t = exp(-i pi t^2 / n).
// The convolution runs cyclically over a power-of-two length; where the input and the bins
// asked for do not fit one such length together, the input is cut into pieces whose spectra
// are summed before the one inverse transform.
#include <cstddef>
#include <vector>

#include "dsp/power_of_two_fft.h"

class ChirpTransform {
  public:
    // The bins 0..bins-1 (1 <= bins <= n) of a transform of length n (n >= 1).
    ChirpTransform(size_t n, size_t bins);
    ChirpTransform(const ChirpTransform&) = delete;
    ChirpTransform& operator=(const ChirpTransform&) = delete;

    size_t length() const { return n_; }
    size_t bins() const { return bins_; }

    // X_k for k < bins() of re[0..n-1] + i im[0..n-1] (im null: real input).
    void Transform(const double* re, const double* im, double* outRe, double* outIm);
    // scale |X_k| for k < bins() of the real input x[0..n-1].
    void Magnitudes(const double* x, double scale, double* magnitudes);

  private:
    struct Piece {
        size_t start = 0, length = 0;
        double *kernelRe = nullptr, *kernelIm = nullptr;  // its chirp over the cycle, transformed
    };

    // Leaves sum_t (x_t c_t) conj(c_{k-t}) at sumRe_[k], sumIm_[k] for k < bins().
    void Convolve(const double* re, const double* im);
    // The piece's product into the sums (first: in place of them); after the last, the inverse.
    void AddPiece(const Piece& piece, const double* re, const double* im, bool first, bool last);
    Piece MakePiece(size_t start, size_t length, double* kernelRe, double* kernelIm) const;

    static constexpr size_t kStagger = 8;  // doubles between the arrays beyond the cycle

    size_t n_, bins_;
    PowerOfTwoFft fft_;
    std::vector<double> chirpRe_, chirpIm_;  // c_t for t < n
    std::vector<Piece> pieces_;
    // The work and sum arrays and the pieces' kernels, staggered in one block.
    std::vector<double> storage_;
    double *workRe_, *workIm_, *sumRe_, *sumIm_;
};
