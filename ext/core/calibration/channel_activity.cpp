// What a channel does, and everything that belongs to it: the channel's one timer and what it
// is armed for, the stream of a step or a recording, its oscillogram files, the ROM write and
// its time-out, and the channel's place in nCalibrating and nOscRecording. Each activity starts
// and ends all of them here, so that no timer, stream or count outlives the activity that made
// it.
#include <string>

#include "calibration/channel_transitions.h"
#include "common/tirm_message.h"
#include "plugin/ext_log.h"
#include "files/osc_files.h"
#include "dialog/tirm_dialog.h"

namespace {

// Pause between the last sample of a step's block and its analysis.
constexpr uint32_t kAnalysisPauseMs = 3000;

// A block of 2048 samples at 500 a second takes 4096 ms; a step's block that gets no data for
// three times that has no stream.
constexpr uint32_t kLoadTimeoutMs = 3 * kBlockSamples * 1000 / kTirmSampleRate;
constexpr const char* kLoadTimeoutText = "Загрузка данных: нет данных за 12 сек";

uint32_t TimerIdOf(const ChannelRecord& channel) {
    return ChannelTimerId(channel.board, TirmChannelAddress(channel.AddressWord()));
}

// Whether the channel counts in nCalibrating: from its sine step until it fails, is stopped
// or the write of its new coefficients ends (with the check after it, when there is one). An erase's write (the erased record) never counts.
bool CountsAsCalibrating(const ChannelRecord& channel) {
    return IsCalibrationStepState(channel.state) || channel.state == CS_VERIFY_LOAD ||
           ((channel.state == CS_ROM_WRITE_PAUSE || channel.state == CS_ROM_WRITE) &&
            !channel.rom.IsErased());
}

}  // namespace

int32_t CTIRMDlg::Pending() const {
    int32_t pending = 0;
    ForEachFiledChannel([&pending](const ChannelRecord& channel) {
        if (IsLoadState(channel.state) || channel.timer == ChannelTimer::WriteDelay) ++pending;
    });
    return pending;
}

// ---- the timer ----

// Setting a running timer restarts it: the new purpose replaces the old one.
void CTIRMDlg::ArmChannelTimer(ChannelRecord& channel, ChannelTimer purpose, uint32_t milliseconds) {
    channel.timer = purpose;
    channel.timerMs = milliseconds;
    View().SetTimer(TimerIdOf(channel), milliseconds);
}

void CTIRMDlg::CancelChannelTimer(ChannelRecord& channel) {
    if (channel.timer == ChannelTimer::None) return;
    channel.timer = ChannelTimer::None;
    channel.timerMs = 0;
    View().KillTimer(TimerIdOf(channel));
}

// ---- the end of whatever the channel does ----

// Stop, an erase and the removal of the item end the channel's activity: the timer is killed,
// the counts go down, the files are closed, the channel takes its next state, and then a stream
// is stopped.
void CTIRMDlg::EndActivity(ChannelRecord& channel, uint8_t nextState) {
    const bool streamed = FinishActivity(channel);
    channel.state = nextState;
    if (streamed) SendTirmCommand(channel, TIRM_CMD_ACQUIRE, 0, 0, nullptr);
}

// All of the end but the stop command, which the caller owes when this returns true. The
// channel is left in CS_IDLE.
bool CTIRMDlg::FinishActivity(ChannelRecord& channel) {
    const bool streamed = IsStreamingState(channel.state);
    CancelChannelTimer(channel);
    if (channel.state == CS_OSC_RECORD)
        ChangeOscRecording(-1);
    else if (CountsAsCalibrating(channel))
        ChangeCalibrating(-1);
    channel.state = CS_IDLE;
    CloseOscFiles(channel);
    return streamed;
}

// ---- a step's block ----

// The messages already queued when a step or a recording takes the channel's stream over (a
// live view streams the channel, or an earlier stream's last messages are on their way) hold
// samples of another acquisition: the block and the files keep only what was queued after.
void CTIRMDlg::StartStream(ChannelRecord& channel) {
    // Made here, not by the first reply, so that the drain of a streaming channel allocates nothing.
    channel.samples.Make();
    channel.streamFrom = queuedMessages_.load(std::memory_order_acquire);
    channel.dataSinceArmed = false;
    if (IsLoadState(channel.state)) ArmChannelTimer(channel, ChannelTimer::LoadTimeout, kLoadTimeoutMs);
}

// Only the drain knows a message's number; a reply handed in otherwise is taken as a new one.
bool CTIRMDlg::FromEarlierStream(const ChannelRecord& channel) const {
    return draining_ && dispatchedMessage_ < channel.streamFrom;
}

// No data came for a whole time-out: the board does not stream (a command refused on its way,
// a channel that does not answer). The channel leaves the calibration with a failure and the
// step goes on without it.
void CTIRMDlg::OnLoadTimeout(const ChannelSlot& slot, ChannelRecord& channel) {
    if (channel.state == CS_VERIFY_LOAD) return OnAsLeftTimeout(slot, channel);
    if (!IsLoadState(channel.state)) return;
    if (channel.dataSinceArmed) {
        channel.dataSinceArmed = false;
        ArmChannelTimer(channel, ChannelTimer::LoadTimeout, kLoadTimeoutMs);
        return;
    }
    const ChannelTransition* stall = FindTransition(channel, ChannelEvent::LoadStalled);
    if (!stall) return;
    const uint8_t step = channel.state;
    const bool streamed = FinishActivity(channel);
    channel.state = stall->to;
    channel.failureText = kLoadTimeoutText;
    ExtLogPrintf(EXT_LOG_ERROR, __LINE__, kDlgFile, "%s [Board=%u,Mez=%u,MezChannel=%u]", kLoadTimeoutText,
                 static_cast<unsigned>(channel.board), static_cast<unsigned>(channel.mezzanine),
                 static_cast<unsigned>(channel.number));
    if (streamed) SendTirmCommand(channel, TIRM_CMD_ACQUIRE, 0, 0, nullptr);
    if (Revisit(slot)) RedrawItem(slot.item);
    if (nCalibrating > 0 && StepFinished(step)) StartCalibrationStep(step);
}

// The block is whole: the stream stops, the files are closed and the pause begins.
void CTIRMDlg::PauseForAnalysis(TreeNode* item, ChannelRecord& channel) {
    const uint32_t board = channel.board, address = TirmChannelAddress(channel.AddressWord());
    const TreeNodeRef paused(item);
    CloseOscFiles(channel);
    ArmChannelTimer(channel, ChannelTimer::AnalysisPause, kAnalysisPauseMs);
    SendTirmCommand(channel, TIRM_CMD_ACQUIRE, 0, 0, nullptr);
    // Outside the drain the box of a failed command could even let the tree be rebuilt.
    if (paused.Is(TableItem(board, address))) RedrawItem(item);
}

// A message of the channel that the full inbound queue refused while its block loaded left a
// hole in the block: coefficients from it would be wrong, so the block is loaded again from the
// stream, which runs on. A refusal after the block's last message counts too: one block more is
// cheaper than a doubt.
bool CTIRMDlg::BlockHasGaps(const ChannelRecord& channel) const {
    return LostSoFar(channel) != channel.lostAtBlockStart;
}

void CTIRMDlg::LoadBlockAgain(TreeNode* item, ChannelRecord& channel) {
    ExtLogPrintf(EXT_LOG_WARN, __LINE__, kDlgFile,
                 "Messages lost while the block loaded, loading it again [Board=%u,Mez=%u,MezChannel=%u]",
                 static_cast<unsigned>(channel.board), static_cast<unsigned>(channel.mezzanine),
                 static_cast<unsigned>(channel.number));
    // The files hold what the analysis uses: the discarded block goes from them too.
    RestartOscFiles(channel);
    channel.loaded = channel.written = 0;
    channel.lostAtBlockStart = LostSoFar(channel);
    RedrawItem(item);
}

// ---- the ROM write ----

void CTIRMDlg::ScheduleRomWrite(ChannelRecord& channel, uint32_t milliseconds) {
    ArmChannelTimer(channel, ChannelTimer::WriteDelay, milliseconds);
}

// The write's end, whatever it was: the write of new coefficients ends the channel's calibration.
void CTIRMDlg::EndRomWrite(ChannelRecord& channel) {
    CancelChannelTimer(channel);
    if (CountsAsCalibrating(channel)) ChangeCalibrating(-1);
}

// ---- a step whose last loading channel was removed ----

// The removed channel's board is out of the tables already (or the dialog closes). When no
// channel of the step is left loading, the step ends on the timer of a channel that passed it,
// so that the next prompt is asked outside the handler that removed the channel (the drain of
// the inbound queue, which must go on meanwhile).
void CTIRMDlg::EndStepWithoutRemoved(uint8_t loadState) {
    if (closed_ || nCalibrating == 0 || !StepFinished(loadState)) return;
    for (uint32_t board = 0; board < kBoards; ++board) {
        if (!pChanItems[board]) continue;
        for (uint32_t address = 0; address < kChannelAddresses; ++address) {
            ChannelRecord* channel = GetChannelRecord(TableItem(board, address));
            if (!channel || channel->state != PassedStateOfLoad(loadState)) continue;
            if (channel->timer == ChannelTimer::None) ArmChannelTimer(*channel, ChannelTimer::StepEnd, 0);
            return;
        }
    }
}

// ---- the counters ----

// nCalibrating from 0 to 1 disables Calibrate and enables Stop; back to 0 it enables Calibrate,
// and disables Stop unless oscillograms are recorded. A decrement at 0 does nothing.
void CTIRMDlg::ChangeCalibrating(int delta) {
    if (delta < 0 && nCalibrating == 0) return;
    nCalibrating += delta;
    if (delta > 0 && nCalibrating == 1) {
        View().EnableControl(IDC_CALIBRATE, false);
        View().EnableControl(IDC_STOP, true);
    } else if (delta < 0 && nCalibrating == 0) {
        // A run whose erases are still to be answered keeps Calibrate until it ends (FinishRun).
        if (!run_.Active()) View().EnableControl(IDC_CALIBRATE, true);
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
