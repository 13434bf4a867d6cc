// The dialog's side of the live signal views: opening and closing a view of a channel, the
// stream the views keep on an idle channel, the samples of every DATA reply they read, what
// the sine step would say of them, and their end with the channel's item or the dialog.
//
// The views' stream follows what the channel does. It runs while the channel is idle; a step
// or a recording that begins takes it over with the commands it sends anyway and stops it at
// its end, and the views then start their own again; a ROM write goes without it. So the
// commands of a step, a recording or a write are those they send without a view.
#include "common/tirm_message.h"
#include "dialog/dialog_settings.h"
#include "dialog/tirm_dialog.h"
#include "platform/ini_file.h"

namespace {

constexpr const char* kTimeBaseKey = "ViewTimeBaseMs";

uint32_t ViewKey(uint32_t board, uint32_t address) {
    return board * kChannelAddresses + address;
}

// A channel that neither streams for a step or a recording nor writes its ROM.
bool Idle(const ChannelRecord& channel) {
    return !IsStreamingState(channel.state) && !HasRomWrite(channel);
}

// The views' stream ends with them, unless a step or a recording that began meanwhile owns it.
void StopViewStream(CTIRMDlg& dialog, const SignalViews::Entry& entry, ChannelRecord* channel) {
    if (entry.streamsForViews && channel && !IsStreamingState(channel->state))
        dialog.SendTirmCommand(*channel, TIRM_CMD_ACQUIRE, 0, 0, nullptr);
}

}  // namespace

bool CTIRMDlg::OpenSignalView(uint32_t board, uint32_t address) {
    HandlerScope scope(*this);
    if (closed_ || !GetChannelRecord(TableItem(board, address))) return false;
    // The sine is judged against the tolerances Calibrate would read now.
    ReadCalibrationTolerances(services_.iniPath, signalViews_.tolerances);
    signalViews_.timeBaseMs = ValidTimeBaseMs(
        platform::ReadProfileInt(services_.iniPath, kSettingsSection, kTimeBaseKey, kDefaultTimeBaseMs));
    if (signalViews_.Open(ViewKey(board, address)).views == 1) KeepViewStream(board, address);
    return true;
}

void CTIRMDlg::CloseSignalView(uint32_t board, uint32_t address) {
    HandlerScope scope(*this);
    std::unique_ptr<SignalViews::Entry> last = signalViews_.Close(ViewKey(board, address));
    if (closed_ || !last) return;
    StopViewStream(*this, *last, GetChannelRecord(TableItem(board, address)));
}

SignalSnapshot CTIRMDlg::SignalViewSnapshot(uint32_t board, uint32_t address) {
    SignalViews::Entry* entry = signalViews_.Find(ViewKey(board, address));
    ChannelRecord* channel = GetChannelRecord(TableItem(board, address));
    if (!entry || !channel) {
        SignalSnapshot gone;
        gone.channelGone = true;
        return gone;
    }
    CalibrationReference reference = signalViews_.tolerances;
    reference.SinU = DecimalValue(View().ControlText(IDC_SIN_U));
    reference.SinHz = DecimalValue(View().ControlText(IDC_SIN_HZ));
    const bool accepted = SineReferenceAccepted(reference) && TolerancesAccepted(reference);
    // The spectrum over the samples the verdict takes, so that its line and the verdict agree.
    SignalSnapshot shot =
        entry->trace.Snapshot(ScaleOf(*channel), signalViews_.timeBaseMs, accepted ? reference.SinHz : 0);
    entry->trace.CheckSine(accepted ? &reference : nullptr, shot);
    return shot;
}

unsigned CTIRMDlg::SignalViewTimeBase() const {
    return signalViews_.timeBaseMs;
}

void CTIRMDlg::SetSignalViewTimeBase(unsigned milliseconds) {
    signalViews_.timeBaseMs = ValidTimeBaseMs(milliseconds);
    platform::WriteProfileString(services_.iniPath, kSettingsSection, kTimeBaseKey,
                                 std::to_string(signalViews_.timeBaseMs));
}

// After every handler: each viewed channel's stream as its state wants it.
void CTIRMDlg::KeepSignalViewStreams() {
    // A failed command's box lets views open and close meanwhile: the keys are taken first.
    for (uint32_t key : signalViews_.Keys()) KeepViewStream(key / kChannelAddresses, key % kChannelAddresses);
}

void CTIRMDlg::KeepViewStream(uint32_t board, uint32_t address) {
    SignalViews::Entry* entry = signalViews_.Find(ViewKey(board, address));
    ChannelRecord* channel = GetChannelRecord(TableItem(board, address));
    if (!entry || !channel) return;
    const bool idle = Idle(*channel);
    if (idle == entry->streamsForViews) return;
    // The entry first: the command may show a box whose loop runs other handlers.
    entry->streamsForViews = idle;
    // A step or a recording has taken the stream over and stops it itself.
    if (IsStreamingState(channel->state)) return;
    SendTirmCommand(*channel, TIRM_CMD_ACQUIRE, idle ? 1 : 0, 0, nullptr);
}

// True when the reply is only the views': the channel is in no step or recording, so the
// stream is theirs (or one they have just stopped), and its own block stays as it was.
bool CTIRMDlg::FeedSignalViews(const ChannelRecord& channel, const uint8_t* payload, uint32_t payloadLength,
                               uint32_t wordsPerFrame) {
    if (signalViews_.Empty()) return false;
    SignalViews::Entry* entry =
        signalViews_.Find(ViewKey(channel.board, TirmChannelAddress(channel.AddressWord())));
    if (!entry) return false;
    if (wordsPerFrame >= 2) {
        const uint32_t frameBytes = 2 * wordsPerFrame;
        for (uint32_t at = 0; at + frameBytes <= payloadLength; at += frameBytes) {
            const uint8_t* frame = payload + at;
            entry->trace.Feed(static_cast<int16_t>(frame[0] | frame[1] << 8),
                              static_cast<int16_t>(frame[2] | frame[3] << 8));
        }
    }
    return !IsStreamingState(channel.state);
}

// The channel's item is removed (its board was reset or removed): its views end with it and
// the view closes their windows. No stop goes out for a channel that is gone.
void CTIRMDlg::EndSignalViewsOf(const ChannelRecord& channel) {
    const uint32_t board = channel.board, address = TirmChannelAddress(channel.AddressWord());
    if (address >= kChannelAddresses || !signalViews_.Take(ViewKey(board, address))) return;
    View().CloseSignalViewsOf(board, address);
}

// The dialog closes: the streams that only the views wanted stop.
void CTIRMDlg::EndSignalViews() {
    for (uint32_t key : signalViews_.Keys()) {
        std::unique_ptr<SignalViews::Entry> entry = signalViews_.Take(key);
        if (entry)
            StopViewStream(*this, *entry,
                           GetChannelRecord(TableItem(key / kChannelAddresses, key % kChannelAddresses)));
    }
}
