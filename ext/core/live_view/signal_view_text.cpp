/*
 * Turns a snapshot's numbers into the Russian text, axis ticks and scales that a view draws. The
 * functions keep no state and work only on their arguments. The tick functions get their values
 * from AxisTicks and pass them through Labelled, which picks the decimals from the spacing and
 * adds the unit. TraceScale and SpectrumTopDb supply axis limits, which the caller hands on to
 * VoltTicks and DecibelTicks.
 */
#include "live_view/signal_view_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/tirm_message.h"
#include "live_view/time_base.h"

namespace {

std::string Fixed2(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

double LargestMagnitude(std::vector<double>::const_iterator first, std::vector<double>::const_iterator last,
                        double atLeast) {
    // Starting from atLeast gives an empty range a defined result and lets callers set a floor.
    double largest = atLeast;
    for (; first != last; ++first) largest = std::max(largest, std::fabs(*first));
    return largest;
}

double LargestMagnitude(const std::vector<double>& values, double atLeast) {
    return LargestMagnitude(values.begin(), values.end(), atLeast);
}

}  // namespace

std::string SignalViewTitle(uint32_t board, uint32_t mezzanine, uint32_t channel) {
    return "Сигнал: плата " + std::to_string(board) + ", мезонин " + std::to_string(mezzanine) + ", канал " +
           std::to_string(channel);
}

std::string VoltsText(double volts) {
    return Fixed2(volts) + " В";
}

std::string TimeBaseText(unsigned milliseconds) {
    return "Развёртка: " + std::to_string(milliseconds) + " мс";
}

namespace {

const char* TriggerText(TriggerSource trigger) {
    switch (trigger) {
        case TriggerSource::Difference:
            return "синхронизация по разнице";
        case TriggerSource::Wire0:
            return "синхронизация по проводу 0";
        case TriggerSource::Wire1:
            return "синхронизация по проводу 1";
        case TriggerSource::FreeRunning:
            break;
    }
    return "без синхронизации";
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A tick's number with as many decimals as its step needs.
std::string TickNumber(double value, double step) {
    // A step of 0.5 gives 0.301, rounded up to 1 decimal; 0.05 gives 1.301, so 2. The 1e-9 keeps
    // rounding error in log10 from adding a decimal at exact powers of ten such as 0.1.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return Fixed(value, decimals);
}

std::vector<AxisTick> Labelled(const std::vector<double>& values, const char* unit) {
    std::vector<AxisTick> ticks;
    // The first gap stands for the whole axis, so the ticks must be evenly spaced. With fewer than
    // two values the step is 1, which means no decimals.
    const double step = values.size() > 1 ? values[1] - values[0] : 1;
    for (double v : values) ticks.push_back({v, TickNumber(v, step) + " " + unit});
    return ticks;
}

}  // namespace

std::vector<std::string> SignalFigureLines(const SignalSnapshot& shown) {
    // There are three lines with or without a spectrum; until one exists the third says that
    // samples are awaited.
    return {"Постоянная составляющая: провод 0 " + VoltsText(shown.dc0V) + ", провод 1 " + VoltsText(shown.dc1V),
            "Развёртка " + std::to_string(shown.timeBaseMs) + " мс: отсчётов на экране " +
                std::to_string(shown.screen0V.size()) + ", " + std::to_string(kTirmSampleRate) + " отсчётов/с, " +
                TriggerText(shown.trigger),
            shown.hasSpectrum ? "Спектр разницы по " + std::to_string(shown.spectrumSamples) + " отсчётам: пик " +
                                    Fixed2(shown.peakHz) + " Гц, " + VoltsText(shown.peakV)
                              : std::string("Спектр разницы: ждём 2048 отсчётов")};
}

double TraceScale(const SignalSnapshot& shown) {
    const double largest = std::max({LargestMagnitude(shown.screen0V, 1), LargestMagnitude(shown.screen1V, 1),
                                     LargestMagnitude(shown.screenDifferenceV, 1)});
    // The step is read off the ticks of 0..largest. If they are 2 V apart, a largest of 3.2 V
    // gives ceil(1.6) * 2 = 4 V. The 1e-9 keeps a value already on a tick, such as 4 V, from going
    // up another step.
    const std::vector<double> ticks = AxisTicks(0, largest, 2);
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : largest;
    return std::ceil(largest / step - 1e-9) * step;
}

std::vector<AxisTick> VoltTicks(double scale, unsigned least) {
    return Labelled(AxisTicks(-scale, scale, least), "В");
}

unsigned TickIntervalsFor(int plotHeight, int lineHeight) {
    // A label and a blank line between two labels.
    const int fit = lineHeight > 0 ? plotHeight / (2 * lineHeight) : 4;
    // With 15-pixel labels, a plot 100 high fits 100 / 30 = 3 intervals; one 20 high gives 0,
    // raised to 1.
    return static_cast<unsigned>(std::clamp(fit, 1, 4));
}

std::vector<AxisTick> TimeTicks(unsigned timeBaseMs) {
    return Labelled(AxisTicks(0, timeBaseMs, 5), "мс");
}

std::vector<AxisTick> FrequencyTicks() {
    // The axis ends at half the sample rate, the highest frequency the samples can represent.
    return Labelled(AxisTicks(0, kTirmSampleRate / 2.0, 5), "Гц");
}

std::vector<AxisTick> DecibelTicks(double topDb, double bottomDb, unsigned least) {
    return Labelled(AxisTicks(bottomDb, topDb, least), "дБ");
}

double Decibels(double volts) {
    // Zero has no logarithm, so it goes straight to the floor; 1 V gives 0 dB and 0.1 V gives -20
    // dB.
    return volts > 0 ? std::max(kFloorDb, 20 * std::log10(volts)) : kFloorDb;
}

double SpectrumTopDb(const SignalSnapshot& shown) {
    if (shown.spectrumV.size() < 2) return 0;
    // Bin 0 is DC and is skipped, so a constant offset does not raise the axis. A strongest bin of
    // 3.21 V is 10.1 dB, which puts the top at 20 dB.
    const double strongest = LargestMagnitude(shown.spectrumV.begin() + 1, shown.spectrumV.end(), 0);
    return std::ceil(Decibels(strongest) / 10 - 1e-9) * 10;
}

std::string PeakMarkText(const SignalSnapshot& shown) {
    return Fixed2(shown.peakHz) + " Гц, " + VoltsText(shown.peakV) + " (" + Fixed(Decibels(shown.peakV), 1) +
           " дБ)";
}
