// The calibration as the operator follows it: the step line after every handler, the pause's
// countdown, and at the end of a run the calibration report and its summary.
#include <algorithm>

#include "plugin/ext_log.h"
#include "calibration/step_progress.h"
#include "dialog/tirm_dialog.h"

namespace {

constexpr const char* kSummaryCaption = "Калибровка завершена";
// The countdown ticks every half second (shorter than every channel timer, so that it is never
// mistaken for one of theirs in a list of timers) and shows whole seconds rounded up.
constexpr uint32_t kPauseTicks = 6;
constexpr uint32_t kTickMs = 500;

}  // namespace

void CTIRMDlg::AfterHandler() {
    KeepSignalViewStreams();
    if (!run_.Active()) {
        // A sine prompt answered with Cancel started nothing.
        if (stepLine_.operatorWait) View().ShowStepLine({});
        stepLine_.operatorWait = false;
        stepLine_.shown.clear();
        return;
    }
    if (FinishRunIfOver()) return;
    ShowStepProgress();
}

// Also inside a handler nested in a box's loop: the run's end does not wait for the box.
bool CTIRMDlg::FinishRunIfOver() {
    if (!run_.Active() ||
        !run_.Over([this](uint32_t board, uint32_t address) { return TableItem(board, address); }))
        return false;
    FinishRun();
    return true;
}

// Counted anew only when more than the streams' data may have changed a channel since the last
// count (the drain keeps it up to date as blocks fill).
StepProgress CTIRMDlg::CurrentStepProgress() const {
    if (stepTallyAt_ == 0 || stepTallyAt_ != handlersEntered_) RecountStepTally();
    return stepTally_.Progress();
}

// A block that has just begun its pause starts the countdown again: the line counts down the
// pause of the step's last block.
void CTIRMDlg::ShowStepProgress() {
    StepProgress progress = CurrentStepProgress();
    if (progress.pausing > stepLine_.pausing) {
        stepLine_.ticksLeft = kPauseTicks;
        View().SetTimer(kStepLineTimerId, kTickMs);
    }
    stepLine_.pausing = progress.pausing;
    stepLine_.operatorWait = false;
    progress.pauseSecondsLeft = (stepLine_.ticksLeft + 1) / 2;
    // After every drain of a stream: the view hears only of a change.
    std::string text = StepLineText(progress, reference);
    if (text == stepLine_.shown) return;
    stepLine_.shown = text;
    View().ShowStepLine(text);
}

void CTIRMDlg::OnStepLineTimer() {
    View().KillTimer(kStepLineTimerId);
    if (stepLine_.ticksLeft > 1) {
        --stepLine_.ticksLeft;
        View().SetTimer(kStepLineTimerId, kTickMs);
    }
}

void CTIRMDlg::ShowOperatorWait() {
    stepLine_.operatorWait = true;
    stepLine_.shown = kOperatorWaitText;
    View().ShowStepLine(kOperatorWaitText);
}

void CTIRMDlg::FinishRun() {
    FlushRomImage();
    if (!run_.Active()) return;
    View().KillTimer(kStepLineTimerId);
    stepLine_ = StepLineState{};
    const std::vector<CalibrationReportRow> rows =
        run_.Finish([this](uint32_t board, uint32_t address) { return TableItem(board, address); },
                    [](const ChannelRecord& channel) { return ChannelStatusOf(channel).text; }, clock_.Now());
    std::string failure;
    const std::string path = AppendCalibrationReport(services_.filesDirectory, rows, &failure);
    if (path.empty())
        ExtLogPrintf(EXT_LOG_ERROR, __LINE__, kDlgFile, "Cannot write the calibration report %s",
                     failure.c_str());
    std::vector<std::string> fileFailures;
    fileFailures.swap(fileFailures_);
    if (closed_) return;
    if (nCalibrating == 0) View().EnableControl(IDC_CALIBRATE, true);
    std::string summary = CalibrationSummary(rows, path, failure);
    // The image files' failures show as the report's does.
    for (const std::string& fileFailure : fileFailures) summary += "\nФайл не записан: " + fileFailure;
    View().ShowStepLine(SummaryLine(summary));
    View().ShowCalibrationSummary(summary, kSummaryCaption);
}
