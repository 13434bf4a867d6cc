#include "calibration/step_progress.h"

#include <charconv>

#include "dialog/item_records.h"

namespace {

// As the operator typed it: no trailing zeros, a decimal point whatever the host's locale.
std::string Value(double value) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, result.ec == std::errc() ? result.ptr : text);
}

}  // namespace

std::string StepTitle(int step, const CalibrationReference& reference) {
    switch (step) {
        case 1:
            return "Шаг 1 из 3: синусоида " + Value(reference.SinU) + " В " + Value(reference.SinHz) + " Гц";
        case 2:
            return "Шаг 2 из 3: +" + Value(reference.U) + " В";
        case 3:
            return "Шаг 3 из 3: \u2212" + Value(reference.U) + " В";
        default:
            return {};
    }
}

std::string StepLineText(const StepProgress& progress, const CalibrationReference& reference) {
    if (progress.step == 0)
        return progress.romWrites == 0
                   ? std::string()
                   : "Запись в ПЗУ: осталось каналов " + std::to_string(progress.romWrites);
    std::string text = StepTitle(progress.step, reference);
    if (progress.channels == 0) return text;
    const uint64_t whole = uint64_t{progress.channels} * kBlockSamples;
    if (progress.pausing == progress.channels)
        return text + ", пауза " + std::to_string(progress.pauseSecondsLeft) + " с";
    // A no-break space keeps the percentage with its sign when the column wraps the line.
    return text + ", загрузка " + std::to_string(progress.loadedSamples * 100 / whole) + "\u00A0% (" +
           std::to_string(progress.channels) + " кан.)";
}
