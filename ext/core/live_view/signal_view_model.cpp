#include "live_view/signal_view_model.h"

#include <algorithm>
#include <cmath>

#include "analysis/channel_analysis.h"
#include "analysis/signal_analysis.h"

namespace {

constexpr const char* kSineCheckLabel = "Анализ синусоиды: ";
constexpr const char* kSinePassedText = "годен";
constexpr const char* kSineWaitingText = "ждём 2048 отсчётов";
constexpr const char* kSineNoReferenceText = "недопустимые значения синусоиды";

// Volts of one wire on the nominal scale: 0 V at 2048 counts.
double WireVolts(int16_t counts) {
    return (counts - kNominalZero) * kVoltsPerCount;
}

// The difference channel as the analysis computes it: through the coefficients when the
// channel has them, else on the nominal scale (the wires' zeros cancel).
double DifferenceVolts(int16_t w0, int16_t w1, const SignalScale& scale) {
    if (scale.calibrated) return (w0 * scale.Mul0 - (w1 - scale.Sub1)) * scale.MulU;
    return (w0 - w1) * kVoltsPerCount;
}

// The difference in counts of the difference channel, as the spectrum takes them.
int16_t DifferenceCounts(int16_t w0, int16_t w1, const SignalScale& scale) {
    const double counts = scale.calibrated ? w0 * scale.Mul0 - (w1 - scale.Sub1) : w0 - w1;
    return static_cast<int16_t>(std::clamp(std::lround(counts), -32768l, 32767l));
}

// A trace takes the trigger only when it swings by at least this many counts: below it the
// crossings are those of the noise (some 0.7 counts a wire).
constexpr double kLeastTriggerSwingCounts = 16;

}  // namespace

SignalScale ScaleOf(const ChannelRecord& channel) {
    SignalScale scale;
    scale.calibrated = !channel.rom.IsErased() && channel.MulU > 0;
    scale.Mul0 = channel.Mul0;
    scale.Sub1 = channel.Sub1;
    scale.MulU = channel.MulU;
    return scale;
}

void SignalTrace::Feed(int16_t wire0, int16_t wire1) {
    ring_[0][next_] = wire0;
    ring_[1][next_] = wire1;
    next_ = (next_ + 1) % kBlockSamples;
    ++count_;
}

int16_t SignalTrace::At(int wire, unsigned age) const {
    return ring_[wire][(next_ + kBlockSamples - 1 - age) % kBlockSamples];
}

SignalSnapshot SignalTrace::Snapshot(const SignalScale& scale, unsigned timeBaseMs, double spectrumHz) const {
    SignalSnapshot shot;
    shot.samples = count_;
    const unsigned traced = static_cast<unsigned>(std::min<uint64_t>(count_, kTraceSamples));
    shot.wire0V.reserve(traced);
    shot.wire1V.reserve(traced);
    shot.differenceV.reserve(traced);
    double sum0 = 0, sum1 = 0;
    for (unsigned age = traced; age-- > 0;) {
        const int16_t w0 = At(0, age), w1 = At(1, age);
        shot.wire0V.push_back(WireVolts(w0));
        shot.wire1V.push_back(WireVolts(w1));
        shot.differenceV.push_back(DifferenceVolts(w0, w1, scale));
        sum0 += shot.wire0V.back();
        sum1 += shot.wire1V.back();
    }
    if (traced > 0) {
        shot.dc0V = sum0 / traced;
        shot.dc1V = sum1 / traced;
    }
    CutScreen(shot, ValidTimeBaseMs(timeBaseMs));
    if (count_ < kBlockSamples) return shot;
    AddSpectrum(shot, scale, spectrumHz);
    return shot;
}

// The screen starts at the latest trigger that leaves a whole screen; the newest samples
// when nothing triggers or the traces are shorter than a screen.
void SignalTrace::CutScreen(SignalSnapshot& shot, unsigned timeBaseMs) const {
    shot.timeBaseMs = timeBaseMs;
    const unsigned screen = std::min<unsigned>(ScreenSamples(timeBaseMs), static_cast<unsigned>(shot.wire0V.size()));
    const std::pair<TriggerSource, const std::vector<double>*> sources[] = {
        {TriggerSource::Difference, &shot.differenceV},
        {TriggerSource::Wire0, &shot.wire0V},
        {TriggerSource::Wire1, &shot.wire1V}};
    unsigned start = static_cast<unsigned>(shot.wire0V.size()) - screen;
    // A screen as long as the traces has no room to move: it shows them whole.
    if (screen < shot.wire0V.size()) {
        for (const auto& [source, values] : sources) {
            const std::optional<TriggerPoint> point = FindTrigger(*values, screen, kLeastTriggerSwingCounts * kVoltsPerCount);
            if (!point) continue;
            shot.trigger = source;
            shot.triggerFraction = point->fraction;
            start = point->start;
            break;
        }
    }
    const auto cut = [&](const std::vector<double>& values) {
        return std::vector<double>(values.begin() + start, values.begin() + start + screen);
    };
    shot.screen0V = cut(shot.wire0V);
    shot.screen1V = cut(shot.wire1V);
    shot.screenDifferenceV = cut(shot.differenceV);
}

void SignalTrace::AddSpectrum(SignalSnapshot& shot, const SignalScale& scale, double spectrumHz) const {
    const unsigned trimmed = spectrumHz > 0 ? TrimmedLength(kBlockSamples, spectrumHz) : 0;
    const unsigned n = trimmed > 0 ? trimmed : kBlockSamples;
    // The difference in counts of the block's first n samples, as the verdict takes them.
    std::array<int16_t, kBlockSamples> block;
    for (unsigned age = kBlockSamples; age-- > 0;)
        block[kBlockSamples - 1 - age] = DifferenceCounts(At(0, age), At(1, age), scale);
    shot.spectrumSamples = n;
    shot.spectrumV.assign(n / 2 + 1, 0.0);
    FastSpectrum(block.data(), n, shot.spectrumV.data());
    const double volts = scale.calibrated ? scale.MulU : kVoltsPerCount;
    for (double& bin : shot.spectrumV) bin *= volts;
    const auto peak = std::max_element(shot.spectrumV.begin() + 1, shot.spectrumV.end());
    shot.peakHz = static_cast<double>(peak - shot.spectrumV.begin()) * kTirmSampleRate / n;
    shot.peakV = *peak;
    shot.hasSpectrum = true;
}

std::array<int16_t, kBlockSamples> SignalTrace::LastBlock(int wire) const {
    std::array<int16_t, kBlockSamples> block;
    for (unsigned age = kBlockSamples; age-- > 0;) block[kBlockSamples - 1 - age] = At(wire, age);
    return block;
}

void SignalTrace::CheckSine(const CalibrationReference* reference, SignalSnapshot& shot) const {
    if (count_ < kBlockSamples) {
        shot.sineCheck = SineCheck::Waiting;
        shot.sineCheckText = std::string(kSineCheckLabel) + kSineWaitingText;
    } else if (!reference) {
        shot.sineCheck = SineCheck::NoReference;
        shot.sineCheckText = std::string(kSineCheckLabel) + kSineNoReferenceText;
    } else {
        const std::array<int16_t, kBlockSamples> wire0 = LastBlock(0), wire1 = LastBlock(1);
        const SineVerdict verdict = JudgeSinus(wire0.data(), wire1.data(), *reference);
        shot.sineCheck = verdict.passed ? SineCheck::Passed : SineCheck::Failed;
        shot.sineCheckText = kSineCheckLabel + (verdict.passed ? std::string(kSinePassedText) : verdict.failureText);
    }
}
