// The calibration procedure and its neighbours: the buttons, the channel timers, the steps, the
// stop of a channel's stream and the erase of the checked channels' calibration.
#include "common/tirm_message.h"
#include "osc_files.h"
#include "tirm_dialog.h"

namespace {

constexpr uint32_t kEraseKey = 0x44;  // 'D'
constexpr int32_t kEraseSpacingMs = 300;

constexpr const char* kEraseQuestion =
    "Вы уверены, что хотите СТЕРЕТЬ калибровочные коэффициенты ВСЕХ ВЫБРАННЫХ каналов???";
constexpr const char* kEraseCaption = "СТЕРЕТЬ калибровку выбранных каналов???";

bool IsAcquiring(uint8_t state) {
    return IsCalibrationStepState(state) || state == CS_OSC_RECORD;
}

bool IsLoadState(uint8_t state) {
    return state == CS_SINE_LOAD || state == CS_DIRECT_LOAD || state == CS_INVERT_LOAD;
}

}  // namespace

void CTIRMDlg::OnTimer(uint32_t id) {
    HandlerScope scope(*this);
    if (closed_) return;
    OnCalibrationTimer(id);
}

void CTIRMDlg::OnCalibrationTimer(uint32_t id) {
    // Every channel timer fires once.
    View().KillTimer(id);
    // The analyses after a step and the timed ROM writes come with the calibration itself.
}

void CTIRMDlg::OnCalibrateButton() {
    HandlerScope scope(*this);
}

void CTIRMDlg::OnOscillogramsButton() {
    HandlerScope scope(*this);
}

void CTIRMDlg::OnStopButton() {
    HandlerScope scope(*this);
}

void CTIRMDlg::StartCalibrationStep(uint8_t /*finishedStep*/) {}

void CTIRMDlg::OnStepAnalysed(TreeNode* /*item*/) {}

void CTIRMDlg::OnTreeKeyDown(uint32_t virtualKey, bool ctrl, bool shift) {
    HandlerScope scope(*this);
    if (closed_ || virtualKey != kEraseKey || !ctrl || !shift) return;
    nEraseDelay = 0;
    if (Ask(kEraseQuestion, kEraseCaption, MessageIcon::Question, MessageButtons::YesNo) !=
        MessageAnswer::Yes)
        return;
    WalkAll([this](TreeNode* item) { EraseChannel(item); });
}

// Schedules the write of the erased record to a checked channel, each channel 300 ms after the
// one before. A channel that streams is stopped first, so that no stream runs on unseen and
// the counters that enable the buttons stay true. A channel outside the channel table is left
// alone: its timer would never find it.
void CTIRMDlg::EraseChannel(TreeNode* item) {
    ChannelRecord* channel = GetChannelRecord(item);
    if (!channel || !View().ItemCheck(item)) return;
    uint32_t address = TirmChannelAddress(channel->AddressWord());
    if (address >= kChannelAddresses) return;
    if (IsAcquiring(channel->state)) StopAcquisition(*channel);
    channel->rom = MezRomRecord::Erased();
    channel->state = CS_ROM_WRITE_PAUSE;
    View().SetTimer(ChannelTimerId(channel->board, address), static_cast<uint32_t>(nEraseDelay));
    nEraseDelay += kEraseSpacingMs;
    ++nPending;
    RedrawItem(item);
}

// Ends a channel's stream as Stop does: the board stops sending, the counter of its activity
// goes down and its files are closed. A block that was still loading will not be analysed, so
// it no longer counts as pending.
void CTIRMDlg::StopAcquisition(ChannelRecord& channel) {
    SendTirmCommand(channel, TIRM_CMD_ACQUIRE, 0, 0, nullptr);
    if (channel.state == CS_OSC_RECORD) {
        ChangeOscRecording(-1);
    } else {
        if (IsLoadState(channel.state) && nPending > 0) --nPending;
        ChangeCalibrating(-1);
    }
    channel.state = CS_IDLE;
    CloseOscFiles(channel);
}

// nCalibrating from 0 to 1 disables Calibrate and enables Stop; back to 0 it enables Calibrate,
// and disables Stop unless oscillograms are recorded. A decrement at 0 does nothing.
void CTIRMDlg::ChangeCalibrating(int delta) {
    if (delta < 0 && nCalibrating == 0) return;
    nCalibrating += delta;
    if (delta > 0 && nCalibrating == 1) {
        View().EnableControl(IDC_CALIBRATE, false);
        View().EnableControl(IDC_STOP, true);
    } else if (delta < 0 && nCalibrating == 0) {
        View().EnableControl(IDC_CALIBRATE, true);
        if (nOscRecording == 0) View().EnableControl(IDC_STOP, false);
    }
}

void CTIRMDlg::ChangeOscRecording(int delta) {
    if (delta < 0 && nOscRecording == 0) return;
    nOscRecording += delta;
    if (delta > 0 && nOscRecording == 1)
        View().EnableControl(IDC_STOP, true);
    else if (delta < 0 && nOscRecording == 0 && nCalibrating == 0)
        View().EnableControl(IDC_STOP, false);
}
