#include "dsp/power_of_two_fft.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/vector_clones.h"

namespace {

// The six twiddle arrays of a radix-4 pass lie one after the other, each 64 bytes further from
// a 4 KiB boundary than the one before: at their power-of-two lengths they would otherwise share
// the first-level cache's sets with each other and with the data.
size_t TwiddleStride(size_t q) {
    return q + 8;
}

// Two decimation-in-frequency stages at once (half-spans 2q and q) over every span of 4q, with
// w1, w2, w3 the twiddles W^j, W^2j, W^3j, W = exp(-2 pi i / 4q).
VEXO_VECTOR_CLONES
void ForwardRadix4(double* __restrict re, double* __restrict im, size_t size, size_t q,
                   const double* __restrict tw) {
    const size_t p = TwiddleStride(q);
    const double *w1r = tw, *w1i = tw + p, *w2r = tw + 2 * p, *w2i = tw + 3 * p, *w3r = tw + 4 * p,
                 *w3i = tw + 5 * p;
    for (size_t s = 0; s < size; s += 4 * q) {
        double* __restrict r0 = re + s;
        double* __restrict i0 = im + s;
        double* __restrict r1 = r0 + q;
        double* __restrict i1 = i0 + q;
        double* __restrict r2 = r1 + q;
        double* __restrict i2 = i1 + q;
        double* __restrict r3 = r2 + q;
        double* __restrict i3 = i2 + q;
        VEXO_NO_OVERLAP
        for (size_t j = 0; j < q; ++j) {
            const double t0r = r0[j] + r2[j], t0i = i0[j] + i2[j];
            const double t1r = r0[j] - r2[j], t1i = i0[j] - i2[j];
            const double t2r = r1[j] + r3[j], t2i = i1[j] + i3[j];
            const double t3r = i1[j] - i3[j], t3i = r3[j] - r1[j];  // (a1 - a3) times -i
            r0[j] = t0r + t2r;
            i0[j] = t0i + t2i;
            const double ur = t0r - t2r, ui = t0i - t2i;
            r1[j] = ur * w2r[j] - ui * w2i[j];
            i1[j] = ur * w2i[j] + ui * w2r[j];
            const double vr = t1r + t3r, vi = t1i + t3i;
            r2[j] = vr * w1r[j] - vi * w1i[j];
            i2[j] = vr * w1i[j] + vi * w1r[j];
            const double xr = t1r - t3r, xi = t1i - t3i;
            r3[j] = xr * w3r[j] - xi * w3i[j];
            i3[j] = xr * w3i[j] + xi * w3r[j];
        }
    }
}

// Two decimation-in-time stages at once (half-spans q and 2q) with the conjugate twiddles.
VEXO_VECTOR_CLONES
void InverseRadix4(double* __restrict re, double* __restrict im, size_t size, size_t q,
                   const double* __restrict tw) {
    const size_t p = TwiddleStride(q);
    const double *w1r = tw, *w1i = tw + p, *w2r = tw + 2 * p, *w2i = tw + 3 * p, *w3r = tw + 4 * p,
                 *w3i = tw + 5 * p;
    for (size_t s = 0; s < size; s += 4 * q) {
        double* __restrict r0 = re + s;
        double* __restrict i0 = im + s;
        double* __restrict r1 = r0 + q;
        double* __restrict i1 = i0 + q;
        double* __restrict r2 = r1 + q;
        double* __restrict i2 = i1 + q;
        double* __restrict r3 = r2 + q;
        double* __restrict i3 = i2 + q;
        VEXO_NO_OVERLAP
        for (size_t j = 0; j < q; ++j) {
            const double c1r = r1[j] * w2r[j] + i1[j] * w2i[j], c1i = i1[j] * w2r[j] - r1[j] * w2i[j];
            const double c2r = r2[j] * w1r[j] + i2[j] * w1i[j], c2i = i2[j] * w1r[j] - r2[j] * w1i[j];
            const double c3r = r3[j] * w3r[j] + i3[j] * w3i[j], c3i = i3[j] * w3r[j] - r3[j] * w3i[j];
            const double pr = r0[j] + c1r, pi = i0[j] + c1i, mr = r0[j] - c1r, mi = i0[j] - c1i;
            const double sr = c2r + c3r, si = c2i + c3i;
            const double dr = -(c2i - c3i), di = c2r - c3r;  // (c2 - c3) times +i
            r0[j] = pr + sr;
            i0[j] = pi + si;
            r2[j] = pr - sr;
            i2[j] = pi - si;
            r1[j] = mr + dr;
            i1[j] = mi + di;
            r3[j] = mr - dr;
            i3[j] = mi - di;
        }
    }
}

// The first two stages when only the first half of the data can be non-zero (a2 = a3 = 0):
// the upper half is written, never read.
VEXO_VECTOR_CLONES
void ForwardRadix4FirstHalf(double* __restrict re, double* __restrict im, size_t q,
                            const double* __restrict tw) {
    const size_t p = TwiddleStride(q);
    const double *w1r = tw, *w1i = tw + p, *w2r = tw + 2 * p, *w2i = tw + 3 * p, *w3r = tw + 4 * p,
                 *w3i = tw + 5 * p;
    double *r0 = re, *i0 = im, *r1 = re + q, *i1 = im + q, *r2 = re + 2 * q, *i2 = im + 2 * q,
           *r3 = re + 3 * q, *i3 = im + 3 * q;
    VEXO_NO_OVERLAP
    for (size_t j = 0; j < q; ++j) {
        const double ar = r0[j], ai = i0[j], br = r1[j], bi = i1[j];
        r0[j] = ar + br;
        i0[j] = ai + bi;
        const double ur = ar - br, ui = ai - bi;
        r1[j] = ur * w2r[j] - ui * w2i[j];
        i1[j] = ur * w2i[j] + ui * w2r[j];
        const double vr = ar + bi, vi = ai - br;  // a0 - i a1
        r2[j] = vr * w1r[j] - vi * w1i[j];
        i2[j] = vr * w1i[j] + vi * w1r[j];
        const double xr = ar - bi, xi = ai + br;  // a0 + i a1
        r3[j] = xr * w3r[j] - xi * w3i[j];
        i3[j] = xr * w3i[j] + xi * w3r[j];
    }
}

// The first stage (half-span h = size/2) when only the first half can be non-zero: the upper
// half is the lower one times the twiddles.
VEXO_VECTOR_CLONES
void ForwardStageFirstHalf(double* __restrict re, double* __restrict im, size_t h, const double* __restrict wr,
                           const double* __restrict wi) {
    double *ar = re, *ai = im, *br = re + h, *bi = im + h;
    VEXO_NO_OVERLAP
    for (size_t j = 0; j < h; ++j) {
        br[j] = ar[j] * wr[j] - ai[j] * wi[j];
        bi[j] = ar[j] * wi[j] + ai[j] * wr[j];
    }
}

// One decimation-in-frequency stage of half-span h over every span of 2h.
VEXO_VECTOR_CLONES
void ForwardStage(double* __restrict re, double* __restrict im, size_t size, size_t h,
                  const double* __restrict wr, const double* __restrict wi) {
    for (size_t s = 0; s < size; s += 2 * h) {
        double* __restrict ar = re + s;
        double* __restrict ai = im + s;
        double* __restrict br = re + s + h;
        double* __restrict bi = im + s + h;
        VEXO_NO_OVERLAP
        for (size_t j = 0; j < h; ++j) {
            const double dr = ar[j] - br[j], di = ai[j] - bi[j];
            ar[j] += br[j];
            ai[j] += bi[j];
            br[j] = dr * wr[j] - di * wi[j];
            bi[j] = dr * wi[j] + di * wr[j];
        }
    }
}

// One decimation-in-time stage of half-span h with the conjugate twiddles.
VEXO_VECTOR_CLONES
void InverseStage(double* __restrict re, double* __restrict im, size_t size, size_t h,
                  const double* __restrict wr, const double* __restrict wi) {
    for (size_t s = 0; s < size; s += 2 * h) {
        double* __restrict ar = re + s;
        double* __restrict ai = im + s;
        double* __restrict br = re + s + h;
        double* __restrict bi = im + s + h;
        VEXO_NO_OVERLAP
        for (size_t j = 0; j < h; ++j) {
            const double vr = br[j] * wr[j] + bi[j] * wi[j], vi = bi[j] * wr[j] - br[j] * wi[j];
            br[j] = ar[j] - vr;
            bi[j] = ai[j] - vi;
            ar[j] += vr;
            ai[j] += vi;
        }
    }
}

// The two last forward stages (h = 2, then h = 1) over every group of four: twiddles 1 and -i.
VEXO_VECTOR_CLONES
void ForwardLastTwo(double* re, double* im, size_t size) {
    for (size_t s = 0; s < size; s += 4) {
        const double r0 = re[s] + re[s + 2], i0 = im[s] + im[s + 2];
        const double r2 = re[s] - re[s + 2], i2 = im[s] - im[s + 2];
        const double r1 = re[s + 1] + re[s + 3], i1 = im[s + 1] + im[s + 3];
        const double r3 = im[s + 1] - im[s + 3], i3 = re[s + 3] - re[s + 1];  // times -i
        re[s] = r0 + r1;
        im[s] = i0 + i1;
        re[s + 1] = r0 - r1;
        im[s + 1] = i0 - i1;
        re[s + 2] = r2 + r3;
        im[s + 2] = i2 + i3;
        re[s + 3] = r2 - r3;
        im[s + 3] = i2 - i3;
    }
}

// ForwardLastTwo, then each bin times the kernel's, into sum (or added to it); with finish, the
// first two inverse stages (InverseFirstTwo) are applied to the sums too. Straight-line code
// over groups of four, so that the vectorizer can take several groups at once.
template <bool accumulate, bool finish>
inline __attribute__((always_inline)) void LastTwoTimesBody(const double* __restrict re, const double* __restrict im,
                                                            size_t size, const double* __restrict kr,
                                                            const double* __restrict ki, double* __restrict sr,
                                                            double* __restrict si) {
    for (size_t s = 0; s < size; s += 4) {
        const double r0 = re[s] + re[s + 2], i0 = im[s] + im[s + 2];
        const double r2 = re[s] - re[s + 2], i2 = im[s] - im[s + 2];
        const double r1 = re[s + 1] + re[s + 3], i1 = im[s + 1] + im[s + 3];
        const double r3 = im[s + 1] - im[s + 3], i3 = re[s + 3] - re[s + 1];  // times -i
        const double y0r = r0 + r1, y0i = i0 + i1, y1r = r0 - r1, y1i = i0 - i1;
        const double y2r = r2 + r3, y2i = i2 + i3, y3r = r2 - r3, y3i = i2 - i3;
        double p0r = y0r * kr[s] - y0i * ki[s], p0i = y0r * ki[s] + y0i * kr[s];
        double p1r = y1r * kr[s + 1] - y1i * ki[s + 1], p1i = y1r * ki[s + 1] + y1i * kr[s + 1];
        double p2r = y2r * kr[s + 2] - y2i * ki[s + 2], p2i = y2r * ki[s + 2] + y2i * kr[s + 2];
        double p3r = y3r * kr[s + 3] - y3i * ki[s + 3], p3i = y3r * ki[s + 3] + y3i * kr[s + 3];
        if constexpr (accumulate) {
            p0r += sr[s], p0i += si[s], p1r += sr[s + 1], p1i += si[s + 1];
            p2r += sr[s + 2], p2i += si[s + 2], p3r += sr[s + 3], p3i += si[s + 3];
        }
        if constexpr (finish) {
            const double a0r = p0r + p1r, a0i = p0i + p1i, a1r = p0r - p1r, a1i = p0i - p1i;
            const double a2r = p2r + p3r, a2i = p2i + p3i;
            const double a3r = p3i - p2i, a3i = p2r - p3r;  // (p2 - p3) times +i
            p0r = a0r + a2r, p0i = a0i + a2i, p2r = a0r - a2r, p2i = a0i - a2i;
            p1r = a1r + a3r, p1i = a1i + a3i, p3r = a1r - a3r, p3i = a1i - a3i;
        }
        sr[s] = p0r, si[s] = p0i, sr[s + 1] = p1r, si[s + 1] = p1i;
        sr[s + 2] = p2r, si[s + 2] = p2i, sr[s + 3] = p3r, si[s + 3] = p3i;
    }
}

#define VEXO_LAST_TWO_TIMES(name, accumulate, finish)                                                  \
    VEXO_VECTOR_CLONES                                                                                  \
    void name(const double* re, const double* im, size_t size, const double* kr, const double* ki,     \
              double* sr, double* si) {                                                                 \
        LastTwoTimesBody<accumulate, finish>(re, im, size, kr, ki, sr, si);                             \
    }
VEXO_LAST_TWO_TIMES(LastTwoTimesInto, false, false)
VEXO_LAST_TWO_TIMES(LastTwoTimesAdded, true, false)
VEXO_LAST_TWO_TIMES(LastTwoTimesIntoFinished, false, true)
VEXO_LAST_TWO_TIMES(LastTwoTimesAddedFinished, true, true)
#undef VEXO_LAST_TWO_TIMES

void ForwardLastTwoTimes(const double* re, const double* im, size_t size, const double* kr, const double* ki,
                         double* sr, double* si, bool accumulate, bool finish) {
    if (accumulate)
        (finish ? LastTwoTimesAddedFinished : LastTwoTimesAdded)(re, im, size, kr, ki, sr, si);
    else
        (finish ? LastTwoTimesIntoFinished : LastTwoTimesInto)(re, im, size, kr, ki, sr, si);
}

// The two first inverse stages (h = 1, then h = 2): twiddles 1 and +i.
VEXO_VECTOR_CLONES
void InverseFirstTwo(double* re, double* im, size_t size) {
    for (size_t s = 0; s < size; s += 4) {
        const double r0 = re[s] + re[s + 1], i0 = im[s] + im[s + 1];
        const double r1 = re[s] - re[s + 1], i1 = im[s] - im[s + 1];
        const double r2 = re[s + 2] + re[s + 3], i2 = im[s + 2] + im[s + 3];
        const double r3 = im[s + 3] - im[s + 2], i3 = re[s + 2] - re[s + 3];  // times +i
        re[s] = r0 + r2;
        im[s] = i0 + i2;
        re[s + 2] = r0 - r2;
        im[s + 2] = i0 - i2;
        re[s + 1] = r1 + r3;
        im[s + 1] = i1 + i3;
        re[s + 3] = r1 - r3;
        im[s + 3] = i1 - i3;
    }
}

void SingleButterfly(double* re, double* im) {
    const double r = re[0] - re[1], i = im[0] - im[1];
    re[0] += re[1];
    im[0] += im[1];
    re[1] = r;
    im[1] = i;
}

}  // namespace

PowerOfTwoFft::PowerOfTwoFft(size_t size) : size_(size), bits_(0) {
    while ((size_t{1} << bits_) < size_) ++bits_;
    // Forward's stages, largest span first: a single one of half-span size/2 where the stage
    // count is odd (its loops are the longest), then two at a time, then the last two.
    size_t h = size_ / 2;
    if (bits_ % 2 == 1 && h >= 4) {
        stages_.push_back({h, twiddles_.size(), false});
        twiddles_.resize(2 * h);
        for (size_t j = 0; j < h; ++j) {
            const double angle = -std::numbers::pi * static_cast<double>(j) / static_cast<double>(h);
            twiddles_[j] = std::cos(angle);
            twiddles_[h + j] = std::sin(angle);
        }
        h /= 2;
    }
    for (; h >= 8; h /= 4) {
        const size_t q = h / 2;
        stages_.push_back({q, twiddles_.size(), true});
        const size_t p = TwiddleStride(q);
        for (unsigned power = 1; power <= 3; ++power) {
            const size_t start = twiddles_.size();
            twiddles_.resize(start + 2 * p);
            for (size_t j = 0; j < q; ++j) {
                const double angle = -2 * std::numbers::pi * static_cast<double>(power * j) / static_cast<double>(4 * q);
                twiddles_[start + j] = std::cos(angle);
                twiddles_[start + p + j] = std::sin(angle);
            }
        }
    }
}

size_t PowerOfTwoFft::BitReversed(size_t k) const {
    size_t reversed = 0;
    for (unsigned b = 0; b < bits_; ++b) reversed |= ((k >> b) & 1) << (bits_ - 1 - b);
    return reversed;
}

// Stages whose span is at most kBlock work on parts of that size that fit the first-level
// cache; only the larger spans pass over the whole array.
void PowerOfTwoFft::Forward(double* re, double* im) const {
    if (size_ < 4) {
        if (size_ == 2) SingleButterfly(re, im);
        return;
    }
    const size_t block = std::min(size_, kBlock);
    const size_t inner = ForwardOuterStages(re, im, size_, block);
    for (size_t b = 0; b < size_; b += block) {
        ForwardInnerStages(re + b, im + b, block, inner);
        ForwardLastTwo(re + b, im + b, block);
    }
}

void PowerOfTwoFft::ForwardTimes(double* re, double* im, size_t leading, const double* kernelRe,
                                 const double* kernelIm, double* sumRe, double* sumIm, bool accumulate,
                                 bool finish) const {
    if (size_ < 4) {
        SmallForwardTimes(re, im, leading, kernelRe, kernelIm, sumRe, sumIm, accumulate, finish);
        return;
    }
    // Each part goes from the outer stages through the product to the inverse's inner stages
    // while it is in the cache.
    const size_t block = std::min(size_, kBlock);
    const size_t inner = ForwardOuterStages(re, im, leading, block);
    for (size_t b = 0; b < size_; b += block) {
        ForwardInnerStages(re + b, im + b, block, inner);
        ForwardLastTwoTimes(re + b, im + b, block, kernelRe + b, kernelIm + b, sumRe + b, sumIm + b, accumulate,
                            finish);
        if (finish) InverseInnerStages(sumRe + b, sumIm + b, block, inner);
    }
    if (finish) InverseOuterStages(sumRe, sumIm, inner);
}

// Transforms of 1 and 2 points: no passes, the product bin by bin.
void PowerOfTwoFft::SmallForwardTimes(double* re, double* im, size_t leading, const double* kernelRe,
                                      const double* kernelIm, double* sumRe, double* sumIm, bool accumulate,
                                      bool finish) const {
    for (size_t k = leading; k < size_; ++k) re[k] = im[k] = 0;
    if (size_ == 2) SingleButterfly(re, im);
    for (size_t k = 0; k < size_; ++k) {
        const double pr = re[k] * kernelRe[k] - im[k] * kernelIm[k];
        const double pi = re[k] * kernelIm[k] + im[k] * kernelRe[k];
        sumRe[k] = accumulate ? sumRe[k] + pr : pr;
        sumIm[k] = accumulate ? sumIm[k] + pi : pi;
    }
    if (finish) Inverse(sumRe, sumIm);
}

size_t PowerOfTwoFft::Span(const Stage& stage) {
    return stage.radix4 ? 4 * stage.quarter : 2 * stage.quarter;
}

void PowerOfTwoFft::ForwardPass(const Stage& stage, double* re, double* im, size_t extent) const {
    const double* tw = twiddles_.data() + stage.twiddles;
    if (stage.radix4)
        ForwardRadix4(re, im, extent, stage.quarter, tw);
    else
        ForwardStage(re, im, extent, stage.quarter, tw, tw + stage.quarter);
}

void PowerOfTwoFft::InversePass(const Stage& stage, double* re, double* im, size_t extent) const {
    const double* tw = twiddles_.data() + stage.twiddles;
    if (stage.radix4)
        InverseRadix4(re, im, extent, stage.quarter, tw);
    else
        InverseStage(re, im, extent, stage.quarter, tw, tw + stage.quarter);
}

size_t PowerOfTwoFft::ForwardOuterStages(double* re, double* im, size_t leading, size_t block) const {
    size_t stage = 0;
    if (!stages_.empty() && leading <= size_ / 2) {
        // Only the first half holds data: the first pass (it spans the whole array) reads no
        // zeros beyond it.
        for (size_t k = leading; k < size_ / 2; ++k) re[k] = im[k] = 0;
        const double* tw = twiddles_.data() + stages_[0].twiddles;
        if (stages_[0].radix4)
            ForwardRadix4FirstHalf(re, im, stages_[0].quarter, tw);
        else
            ForwardStageFirstHalf(re, im, stages_[0].quarter, tw, tw + stages_[0].quarter);
        stage = 1;
    } else {
        for (size_t k = leading; k < size_; ++k) re[k] = im[k] = 0;
    }
    for (; stage < stages_.size() && Span(stages_[stage]) > block; ++stage) ForwardPass(stages_[stage], re, im, size_);
    return stage;
}

void PowerOfTwoFft::ForwardInnerStages(double* re, double* im, size_t block, size_t first) const {
    for (size_t stage = first; stage < stages_.size(); ++stage) ForwardPass(stages_[stage], re, im, block);
}

void PowerOfTwoFft::Inverse(double* re, double* im) const {
    if (size_ >= 4)
        InverseFirstTwo(re, im, size_);
    else if (size_ == 2)
        SingleButterfly(re, im);
    InverseOuterStages(re, im, stages_.size());
}

void PowerOfTwoFft::InverseInnerStages(double* re, double* im, size_t block, size_t first) const {
    for (size_t stage = stages_.size(); stage-- > first;) InversePass(stages_[stage], re, im, block);
}

void PowerOfTwoFft::InverseOuterStages(double* re, double* im, size_t end) const {
    for (size_t stage = end; stage-- > 0;) InversePass(stages_[stage], re, im, size_);
}
