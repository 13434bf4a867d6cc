// The dialog's side of the live signal views: opening and closing a view of a channel, the
// stream it asks of an idle channel, and the samples of every DATA reply it reads.
#include "common/tirm_message.h"
#include "tirm_dialog.h"

namespace {

uint32_t ViewKey(uint32_t board, uint32_t address) {
    return board * kChannelAddresses + address;
}

// A channel that neither streams nor writes its ROM may stream for its views.
bool Idle(const ChannelRecord& channel) {
    return !IsStreamingState(channel.state) && !HasRomWrite(channel);
}

}  // namespace

bool CTIRMDlg::OpenSignalView(uint32_t board, uint32_t address) {
    HandlerScope scope(*this);
    ChannelRecord* channel = GetChannelRecord(TableItem(board, address));
    if (closed_ || !channel) return false;
    SignalViews::Entry& entry = signalViews_.Open(ViewKey(board, address));
    if (entry.views == 1 && Idle(*channel)) {
        entry.streamsForViews = true;
        SendTirmCommand(*channel, TIRM_CMD_ACQUIRE, 1, 0, nullptr);
    }
    return true;
}

void CTIRMDlg::CloseSignalView(uint32_t board, uint32_t address) {
    HandlerScope scope(*this);
    std::unique_ptr<SignalViews::Entry> last = signalViews_.Close(ViewKey(board, address));
    if (closed_ || !last || !last->streamsForViews) return;
    ChannelRecord* channel = GetChannelRecord(TableItem(board, address));
    // A step or a recording that began meanwhile owns the stream now.
    if (channel && Idle(*channel)) SendTirmCommand(*channel, TIRM_CMD_ACQUIRE, 0, 0, nullptr);
}

SignalSnapshot CTIRMDlg::SignalViewSnapshot(uint32_t board, uint32_t address) {
    SignalViews::Entry* entry = signalViews_.Find(ViewKey(board, address));
    ChannelRecord* channel = GetChannelRecord(TableItem(board, address));
    if (!entry || !channel) return {};
    return entry->trace.Snapshot(ScaleOf(*channel));
}

// True when the reply is only the views': the channel streams for them alone and its own
// block stays as it was.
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
    return entry->streamsForViews && Idle(channel);
}

// The dialog closes: the streams that only the views wanted stop.
void CTIRMDlg::EndSignalViews() {
    signalViews_.ForEach([this](uint32_t key, SignalViews::Entry& entry) {
        ChannelRecord* channel =
            GetChannelRecord(TableItem(key / kChannelAddresses, key % kChannelAddresses));
        if (entry.streamsForViews && channel && Idle(*channel))
            SendTirmCommand(*channel, TIRM_CMD_ACQUIRE, 0, 0, nullptr);
    });
    signalViews_.Clear();
}
