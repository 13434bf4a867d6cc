#include "signal_analysis.h"

#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "kissfft.hh"

namespace {

using Complex = std::complex<double>;
using Plan = kissfft<double>;

// Plans for the last few lengths, with the buffers of one transform. A calibration uses one
// length for all its blocks, so a handful of plans covers every change of the reference
// frequency without rebuilding the twiddles (as costly as a transform) for each block. A plan
// writes scratch space while it runs, so plans and buffers are used under the lock; only the
// dialog thread analyses, so the lock is never contended.
//
// A block of even length n is real data: it goes through the half-length complex transform and
// is unpacked (half the work); a block of odd length takes the full complex transform.
class PlanCache {
  public:
    void Amplitudes(const int16_t* samples, unsigned n, double* amplitudes) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (n % 2 == 0)
            EvenAmplitudes(samples, n, amplitudes);
        else
            OddAmplitudes(samples, n, amplitudes);
    }

  private:
    void EvenAmplitudes(const int16_t* samples, unsigned n, double* amplitudes) {
        const unsigned half = n / 2;
        const Plan& plan = PlanFor(half);
        for (unsigned i = 0; i < n; ++i) real_[i] = samples[i];
        plan.transform_real(real_.data(), output_.data());
        // Bins 0 and n/2 are real and come packed into the first output.
        const double scale = 2.0 / n;
        amplitudes[0] = scale * std::fabs(output_[0].real());
        for (unsigned j = 1; j < half; ++j) amplitudes[j] = scale * std::sqrt(std::norm(output_[j]));
        amplitudes[half] = scale * std::fabs(output_[0].imag());
    }

    void OddAmplitudes(const int16_t* samples, unsigned n, double* amplitudes) {
        const Plan& plan = PlanFor(n);
        for (unsigned i = 0; i < n; ++i) complex_[i] = Complex(samples[i], 0);
        plan.transform(complex_.data(), output_.data());
        const double scale = 2.0 / n;
        for (unsigned j = 0; j <= n / 2; ++j) amplitudes[j] = scale * std::sqrt(std::norm(output_[j]));
    }

    struct Entry {
        unsigned size = 0;
        std::unique_ptr<Plan> plan;
    };

    // The forward plan of a complex transform of this size.
    const Plan& PlanFor(unsigned size) {
        for (const Entry& entry : entries_)
            if (entry.size == size) return *entry.plan;
        Entry& entry = entries_[next_];
        next_ = (next_ + 1) % entries_.size();
        entry.plan = std::make_unique<Plan>(size, false);
        entry.size = size;
        return *entry.plan;
    }

    std::mutex mutex_;
    std::array<Entry, 4> entries_;
    size_t next_ = 0;
    std::vector<double> real_ = std::vector<double>(kBlockSamples);
    std::vector<Complex> complex_ = std::vector<Complex>(kBlockSamples);
    std::vector<Complex> output_ = std::vector<Complex>(kBlockSamples);
};

PlanCache& Plans() {
    static PlanCache plans;
    return plans;
}

// The period count 1..m-1 whose multiple of q lies closest above a whole number of samples;
// 1 when there is none.
unsigned BestPeriodCount(double q, unsigned m) {
    double best = 1.0;
    unsigned bestCount = 1;
    for (unsigned i = 1; i < m; ++i) {
        double span = q * i;
        double fraction = span - std::floor(span);
        if (fraction < best) {
            best = fraction;
            bestCount = i;
        }
    }
    return bestCount;
}

}  // namespace

void FastSpectrum(const int16_t* samples, unsigned n, double* amplitudes) {
    Plans().Amplitudes(samples, n, amplitudes);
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
    const double f0 = spectrum.f0;
    spectrum = BlockSpectrum{};
    spectrum.f0 = f0;
    const unsigned n = TrimmedLength(count, f0);
    if (n == 0) return;

    // Converter counts are never negative, so the maximum starts at 0.
    int32_t sum = 0, minimum = std::numeric_limits<int32_t>::max(), maximum = 0;
    for (unsigned i = 0; i < n; ++i) {
        sum += samples[i];
        if (samples[i] < minimum) minimum = samples[i];
        if (samples[i] > maximum) maximum = samples[i];
    }
    spectrum.N = n;
    spectrum.mean = static_cast<double>(sum) / n;
    spectrum.minimum = minimum;
    spectrum.maximum = maximum;
    transform(samples, n, spectrum.amplitude);
}
