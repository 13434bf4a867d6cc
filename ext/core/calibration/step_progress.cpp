/*
 * Turns the state of each channel into a share of the step line, sums the shares and words the sum
 * for the operator. StepShareOf reads one channel, Apply adds or takes out its share, Progress
 * copies the totals out and StepLineText renders them. The totals stay true only while the share
 * taken out for a channel equals the one put in for it earlier. The pause countdown is not tallied
 * here, so it has to be set on the result of Progress before the text is made.
 */
#include "calibration/step_progress.h"

#include <algorithm>
#include <charconv>

#include "dialog/item_records.h"

namespace {

// As the operator typed it: no trailing zeros, a decimal point whatever the host's locale.
std::string Value(double value) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    // to_chars writes no terminating zero, so the end pointer bounds the text; a failed conversion
    // gives an empty string. 220.0 becomes "220" and 57.73503 becomes "57.735".
    return std::string(text, result.ec == std::errc() ? result.ptr : text);
}

int StepOf(uint8_t state) {
    switch (state) {
        case CS_SINE_LOAD:
        case CS_SINE_DONE:
            return 1;
        case CS_DIRECT_LOAD:
        case CS_DIRECT_DONE:
            return 2;
        case CS_INVERT_LOAD:
        case CS_INVERT_DONE:
            return 3;
        default:
            return 0;
    }
}

}  // namespace

StepShare StepShareOf(const ChannelRecord& channel) {
    StepShare share;
    if (IsLoadState(channel.state)) {
        share.step = StepOf(channel.state);
        share.loading = true;
        // A negative position counts as nothing loaded; cast unclamped, -1 would become a huge
        // unsigned count.
        share.loaded = static_cast<uint64_t>(std::max<int16_t>(channel.loaded, 0));
        share.pausing = channel.timer == ChannelTimer::AnalysisPause;
    } else if (IsCalibrationStepState(channel.state)) {
        share.step = StepOf(channel.state);
    } else if (channel.state == CS_VERIFY_LOAD) {
        share.verifying = true;
    } else if (HasRomWrite(channel) && !channel.rom.IsErased()) {
        // Reached only outside the steps and the check, and a scheduled write of the erased record
        // is not counted.
        share.romWrite = true;
    }
    return share;
}

void StepProgressTally::Apply(const StepShare& share, int sign) {
    if (share.step > 0 && share.step < 4) inStep_[share.step] += sign;
    if (share.loading) {
        channels_ += sign;
        loaded_ += sign * static_cast<int64_t>(share.loaded);
        if (share.pausing) pausing_ += sign;
    }
    if (share.romWrite) romWrites_ += sign;
    if (share.verifying) verifying_ += sign;
}

StepProgress StepProgressTally::Progress() const {
    StepProgress progress;
    // Searched from the top: with two channels in step 1 and one in step 3, the line shows step 3.
    for (int step = 3; step > 0; --step)
        if (inStep_[step] > 0) {
            progress.step = step;
            break;
        }
    progress.channels = static_cast<uint32_t>(channels_);
    progress.loadedSamples = static_cast<uint64_t>(loaded_);
    progress.pausing = static_cast<uint32_t>(pausing_);
    progress.romWrites = static_cast<uint32_t>(romWrites_);
    progress.verifying = static_cast<uint32_t>(verifying_);
    return progress;
}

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
    if (progress.step == 0) {
        std::string text;
        if (progress.romWrites > 0) text = "Запись в ПЗУ: осталось каналов " + std::to_string(progress.romWrites);
        if (progress.verifying > 0)
            text += (text.empty() ? "Проверка после записи: каналов " : "; проверка после записи: каналов ") +
                    std::to_string(progress.verifying);
        return text;
    }
    std::string text = StepTitle(progress.step, reference);
    // The step's channels may all have left loading; this also keeps the division below from
    // dividing by zero.
    if (progress.channels == 0) return text;
    // The percentage is of all loading channels together: one full block and one half block give
    // 75. It rounds down, so 100 appears only when every block is whole.
    const uint64_t whole = uint64_t{progress.channels} * kBlockSamples;
    // One channel still loading is enough to keep the percentage instead of the countdown.
    if (progress.pausing == progress.channels)
        return text + ", пауза " + std::to_string(progress.pauseSecondsLeft) + " с";
    // A no-break space keeps the percentage with its sign when the column wraps the line.
    return text + ", загрузка " + std::to_string(progress.loadedSamples * 100 / whole) + "\u00A0% (" +
           std::to_string(progress.channels) + " кан.)";
}
