#include "live_view/signal_view_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string Fixed2(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

double LargestMagnitude(std::vector<double>::const_iterator first, std::vector<double>::const_iterator last,
                        double atLeast) {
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

std::vector<std::string> SignalFigureLines(const SignalSnapshot& shown) {
    return {"Провод 0 (синий): " + VoltsText(shown.dc0V) + ", провод 1 (зелёный): " + VoltsText(shown.dc1V) +
                " постоянная составляющая",
            "Разница (красная), 2 с; отсчётов: " + std::to_string(shown.samples),
            shown.hasSpectrum ? "Спектр разницы: пик " + Fixed2(shown.peakHz) + " Гц, " + VoltsText(shown.peakV)
                              : std::string("Спектр разницы: ждём 2048 отсчётов")};
}

double TraceScale(const SignalSnapshot& shown) {
    return std::max({LargestMagnitude(shown.wire0V, 1), LargestMagnitude(shown.wire1V, 1),
                     LargestMagnitude(shown.differenceV, 1)});
}

double SpectrumTop(const SignalSnapshot& shown) {
    if (shown.spectrumV.size() < 2) return 1e-9;
    return LargestMagnitude(shown.spectrumV.begin() + 1, shown.spectrumV.end(), 1e-9);
}
