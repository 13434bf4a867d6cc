#include "analysis/signal_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include "dsp/pair_spectrum.h"
#include "dsp/real_spectrum.h"
#include "dsp/vector_clones.h"

namespace {

// The transforms of the last few lengths. A calibration uses one length for all its blocks,
// so a handful covers every change of the reference frequency without rebuilding the tables
// (as costly as several transforms) for each block. A transform writes its scratch space while
// it runs, so the transforms are used under the lock; only the dialog thread analyses, so the
// lock is never contended.
template <class Transform>
class TransformCache {
  public:
    template <class... Arguments>
    void Amplitudes(unsigned n, Arguments... arguments) {
        std::lock_guard<std::mutex> lock(mutex_);
        For(n).Amplitudes(arguments...);
    }

  private:
    Transform& For(unsigned n) {
        for (const std::unique_ptr<Transform>& entry : entries_)
            if (entry && entry->length() == n) return *entry;
        std::unique_ptr<Transform>& entry = entries_[next_];
        next_ = (next_ + 1) % entries_.size();
        entry = std::make_unique<Transform>(n);
        return *entry;
    }

    std::mutex mutex_;
    std::array<std::unique_ptr<Transform>, 4> entries_;
    size_t next_ = 0;
};

TransformCache<RealSpectrum>& Spectra() {
    static TransformCache<RealSpectrum> spectra;
    return spectra;
}

TransformCache<PairSpectrum>& PairSpectra() {
    static TransformCache<PairSpectrum> spectra;
    return spectra;
}

// The period count 1..m-1 whose multiple of q lies closest above a whole number of samples;
// 1 when there is none.
unsigned BestPeriodCount(double q, unsigned m) {
    double best = 1.0;
    unsigned bestCount = 1;
    for (unsigned i = 1; i < m; ++i) {
        // span is positive: truncation is its floor, without a library call.
        const double span = q * i;
        const double fraction = span - static_cast<double>(static_cast<int64_t>(span));
        if (fraction < best) {
            best = fraction;
            bestCount = i;
        }
    }
    return bestCount;
}

// The mean, minimum and maximum of samples[0..n-1] (n >= 1).
VEXO_VECTOR_CLONES
void Statistics(const int16_t* samples, unsigned n, BlockSpectrum& spectrum) {
    // Converter counts are never negative, so the maximum starts at 0.
    int32_t sum = 0, minimum = std::numeric_limits<int32_t>::max(), maximum = 0;
    for (unsigned i = 0; i < n; ++i) {
        sum += samples[i];
        minimum = std::min<int32_t>(minimum, samples[i]);
        maximum = std::max<int32_t>(maximum, samples[i]);
    }
    spectrum.mean = static_cast<double>(sum) / n;
    spectrum.minimum = minimum;
    spectrum.maximum = maximum;
}

// Zeroes spectrum but for f0, which it sets.
void Reset(BlockSpectrum& spectrum, double f0) {
    spectrum = BlockSpectrum{};
    spectrum.f0 = f0;
}

}  // namespace

void FastSpectrum(const int16_t* samples, unsigned n, double* amplitudes) {
    Spectra().Amplitudes(n, samples, amplitudes);
}

void FastPairSpectrum(const int16_t* wire0, const int16_t* wire1, unsigned n, double* amplitudes0,
                      double* amplitudes1) {
    PairSpectra().Amplitudes(n, wire0, wire1, amplitudes0, amplitudes1);
}

unsigned TrimmedLength(unsigned count, double f0) {
    // Below one sample per period (and for a meaningless f0) there is nothing to trim to.
    if (count == 0 || count > static_cast<unsigned>(kBlockSamples) || !(f0 > 0 && f0 <= kTirmSampleRate))
        return 0;
    const double q = kTirmSampleRate / f0;  // samples per period
    const auto m = static_cast<unsigned>(std::floor(count / q));
    const auto stretch = static_cast<unsigned>(std::floor(q * BestPeriodCount(q, m) + 0.5));
    if (stretch == 0 || stretch > count) return 0;
    return stretch * (count / stretch);
}

void AnalyseBlock(const int16_t* samples, unsigned count, BlockSpectrum& spectrum,
                  SpectrumTransform transform) {
    Reset(spectrum, spectrum.f0);
    const unsigned n = TrimmedLength(count, spectrum.f0);
    if (n == 0) return;

    spectrum.N = n;
    Statistics(samples, n, spectrum);
    transform(samples, n, spectrum.amplitude);
}

void AnalyseBlockPair(const int16_t* wire0, const int16_t* wire1, unsigned count, double f0,
                      BlockSpectrum& spectrum0, BlockSpectrum& spectrum1, PairSpectrumTransform transform) {
    Reset(spectrum0, f0);
    Reset(spectrum1, f0);
    const unsigned n = TrimmedLength(count, f0);
    if (n == 0) return;

    spectrum0.N = spectrum1.N = n;
    Statistics(wire0, n, spectrum0);
    Statistics(wire1, n, spectrum1);
    transform(wire0, wire1, n, spectrum0.amplitude, spectrum1.amplitude);
}
