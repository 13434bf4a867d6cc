#include "live_view/time_base.h"

#include <algorithm>
#include <cmath>

#include "common/tirm_message.h"

unsigned ValidTimeBaseMs(int64_t milliseconds) {
    for (unsigned base : kTimeBasesMs)
        if (milliseconds == base) return base;
    return kDefaultTimeBaseMs;
}

unsigned NextTimeBaseMs(unsigned milliseconds, int steps) {
    constexpr int kCount = static_cast<int>(std::size(kTimeBasesMs));
    int at = 0;
    while (at < kCount && kTimeBasesMs[at] != ValidTimeBaseMs(milliseconds)) ++at;
    return kTimeBasesMs[std::clamp(at + steps, 0, kCount - 1)];
}

unsigned ScreenSamples(unsigned milliseconds) {
    return milliseconds * kTirmSampleRate / 1000 + 1;
}

std::optional<TriggerPoint> FindTrigger(const std::vector<double>& values, unsigned count, double leastSwing) {
    if (count < 2 || values.size() < count) return std::nullopt;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const double swing = *high - *low;
    if (swing < leastSwing || swing <= 0) return std::nullopt;
    double mean = 0;
    for (double v : values) mean += v;
    mean /= static_cast<double>(values.size());
    const double armingLevel = mean - swing / 4;
    // Forward, so that the arming is known at each crossing; the latest that leaves room wins.
    const size_t lastStart = values.size() - count;
    std::optional<TriggerPoint> found;
    bool armed = false;
    for (size_t i = 0; i + 1 < values.size(); ++i) {
        if (values[i] <= armingLevel) armed = true;
        if (!armed || values[i] >= mean || values[i + 1] < mean) continue;
        armed = false;
        if (i <= lastStart)
            found = TriggerPoint{static_cast<unsigned>(i), (mean - values[i]) / (values[i + 1] - values[i])};
    }
    return found;
}

std::vector<PlotPoint> DecimateTrace(const std::vector<double>& values, unsigned columns) {
    std::vector<PlotPoint> points;
    if (values.empty() || columns == 0) return points;
    if (values.size() <= 2 * static_cast<size_t>(columns)) {
        points.reserve(values.size());
        for (size_t i = 0; i < values.size(); ++i) points.push_back({static_cast<double>(i), values[i]});
        return points;
    }
    points.reserve(2 * columns);
    const double perColumn = static_cast<double>(values.size()) / columns;
    for (unsigned c = 0; c < columns; ++c) {
        const size_t first = static_cast<size_t>(c * perColumn);
        const size_t end = std::min(values.size(), static_cast<size_t>((c + 1) * perColumn));
        if (first >= end) continue;
        const auto [low, high] = std::minmax_element(values.begin() + first, values.begin() + end);
        const size_t a = static_cast<size_t>(low - values.begin()), b = static_cast<size_t>(high - values.begin());
        points.push_back({static_cast<double>(std::min(a, b)), values[std::min(a, b)]});
        points.push_back({static_cast<double>(std::max(a, b)), values[std::max(a, b)]});
    }
    return points;
}

std::vector<double> AxisTicks(double low, double high, unsigned least) {
    std::vector<double> ticks;
    if (!(high > low) || least == 0 || !std::isfinite(low) || !std::isfinite(high)) return ticks;
    const double rough = (high - low) / least;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (double factor : {5.0, 2.0, 1.0}) {
        if (factor * power <= rough) {
            step = factor * power;
            break;
        }
    }
    const double first = std::ceil(low / step - 1e-9) * step;
    for (double t = first; t <= high + step * 1e-9; t += step) ticks.push_back(std::fabs(t) < step * 1e-9 ? 0 : t);
    return ticks;
}
