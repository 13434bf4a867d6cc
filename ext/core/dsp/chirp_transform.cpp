#include "dsp/chirp_transform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/vector_clones.h"

namespace {

size_t Log2(size_t powerOfTwo) {
    size_t bits = 0;
    while ((size_t{1} << bits) < powerOfTwo) ++bits;
    return bits;
}

size_t PieceCount(size_t n, size_t bins, size_t cycle) {
    const size_t pieceLength = cycle - bins + 1;
    return (n + pieceLength - 1) / pieceLength;
}

// The cycle that costs least: (pieces + 1) transforms of its length.
size_t CheapestCycle(size_t n, size_t bins) {
    size_t best = 0, bestCost = 0;
    size_t cycle = 1;
    while (cycle < bins) cycle *= 2;
    for (; best == 0 || cycle < 2 * (n + bins); cycle *= 2) {
        const size_t cost = (PieceCount(n, bins, cycle) + 1) * cycle * (Log2(cycle) + 1);
        if (best == 0 || cost < bestCost) {
            best = cycle;
            bestCost = cost;
        }
    }
    return best;
}

}  // namespace

ChirpTransform::ChirpTransform(size_t n, size_t bins)
    : n_(n), bins_(bins), fft_(CheapestCycle(n, bins)), chirpRe_(n), chirpIm_(n) {
    // t^2 modulo 2n keeps the angle exact for every t.
    for (size_t t = 0; t < n; ++t) {
        const size_t square = (t * t) % (2 * n);
        const double angle = -std::numbers::pi * static_cast<double>(square) / static_cast<double>(n);
        chirpRe_[t] = std::cos(angle);
        chirpIm_[t] = std::sin(angle);
    }
    // Pieces of equal length: at most half the cycle wherever that costs no extra piece, and the
    // transform of a piece skips the zeros of its upper half.
    const size_t cycle = fft_.size();
    const size_t count = PieceCount(n, bins, cycle), pieceLength = (n + count - 1) / count;
    // The arrays one after the other, each 64 bytes further from a 4 KiB boundary than the one
    // before: arrays of a power-of-two size would otherwise fall on the same cache sets.
    const size_t stride = cycle + kStagger;
    storage_.assign((4 + 2 * count) * stride, 0);
    workRe_ = storage_.data();
    workIm_ = workRe_ + stride;
    sumRe_ = workIm_ + stride;
    sumIm_ = sumRe_ + stride;
    double* kernels = sumIm_ + stride;
    for (size_t start = 0; start < n; start += pieceLength, kernels += 2 * stride)
        pieces_.push_back(MakePiece(start, std::min(pieceLength, n - start), kernels, kernels + stride));
}

// The kernel of the input t in [start, start + length): conj(c_{k-t}) for k < bins lands at
// the cycle position (k - (t - start)) mod cycle, scaled by 1/cycle for the inverse.
ChirpTransform::Piece ChirpTransform::MakePiece(size_t start, size_t length, double* kernelRe,
                                                double* kernelIm) const {
    Piece piece;
    piece.start = start;
    piece.length = length;
    piece.kernelRe = kernelRe;
    piece.kernelIm = kernelIm;
    const size_t cycle = fft_.size();
    const double scale = 1.0 / static_cast<double>(cycle);
    const auto first = -static_cast<ptrdiff_t>(length - 1), last = static_cast<ptrdiff_t>(bins_ - 1);
    for (ptrdiff_t u = first; u <= last; ++u) {
        const ptrdiff_t lag = u - static_cast<ptrdiff_t>(start);  // k - t
        const size_t index = static_cast<size_t>(lag < 0 ? -lag : lag);
        const size_t position = static_cast<size_t>((u + static_cast<ptrdiff_t>(cycle)) % static_cast<ptrdiff_t>(cycle));
        piece.kernelRe[position] = chirpRe_[index] * scale;
        piece.kernelIm[position] = -chirpIm_[index] * scale;
    }
    fft_.Forward(piece.kernelRe, piece.kernelIm);
    return piece;
}

VEXO_VECTOR_CLONES
void ChirpTransform::AddPiece(const Piece& piece, const double* re, const double* im, bool first, bool last) {
    double* __restrict wr = workRe_;
    double* __restrict wi = workIm_;
    const double* __restrict cr = chirpRe_.data() + piece.start;
    const double* __restrict ci = chirpIm_.data() + piece.start;
    const double* __restrict xr = re + piece.start;
    if (im) {
        const double* __restrict xi = im + piece.start;
        VEXO_NO_OVERLAP
        for (size_t t = 0; t < piece.length; ++t) {
            wr[t] = xr[t] * cr[t] - xi[t] * ci[t];
            wi[t] = xr[t] * ci[t] + xi[t] * cr[t];
        }
    } else {
        VEXO_NO_OVERLAP
        for (size_t t = 0; t < piece.length; ++t) {
            wr[t] = xr[t] * cr[t];
            wi[t] = xr[t] * ci[t];
        }
    }
    fft_.ForwardTimes(wr, wi, piece.length, piece.kernelRe, piece.kernelIm, sumRe_, sumIm_, !first, last);
}

void ChirpTransform::Convolve(const double* re, const double* im) {
    for (size_t p = 0; p < pieces_.size(); ++p) AddPiece(pieces_[p], re, im, p == 0, p + 1 == pieces_.size());
}

VEXO_VECTOR_CLONES
void ChirpTransform::Transform(const double* re, const double* im, double* outRe, double* outIm) {
    Convolve(re, im);
    VEXO_NO_OVERLAP
    for (size_t k = 0; k < bins_; ++k) {
        outRe[k] = sumRe_[k] * chirpRe_[k] - sumIm_[k] * chirpIm_[k];
        outIm[k] = sumRe_[k] * chirpIm_[k] + sumIm_[k] * chirpRe_[k];
    }
}

VEXO_VECTOR_CLONES
void ChirpTransform::Magnitudes(const double* x, double scale, double* magnitudes) {
    // |c_k| = 1: the chirp after the convolution changes no magnitude.
    Convolve(x, nullptr);
    VEXO_NO_OVERLAP
    for (size_t k = 0; k < bins_; ++k) magnitudes[k] = scale * std::sqrt(sumRe_[k] * sumRe_[k] + sumIm_[k] * sumIm_[k]);
}
