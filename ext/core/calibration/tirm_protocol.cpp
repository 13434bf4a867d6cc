// The TIRM commands to a channel and the channel's replies: MEZROM (its calibration record) and
// DATA (frames of samples).
#include <algorithm>
#include <utility>

#include "common/tirm_fixed_point.h"
#include "common/tirm_message.h"
#include "plugin/ext_log.h"
#include "files/osc_files.h"
#include "files/rom_image.h"
#include "dialog/tirm_dialog.h"

namespace {

// Every command the dialog sends fits easily: the longest payload is a ROM record.
constexpr size_t kCommandRoom = 1024;

// Words of a malformed reply shown in its dump.
constexpr uint32_t kMezRomDumpWords = 6;
constexpr uint32_t kDataDumpWords = 8;

// Samples gathered before they are appended to the oscillogram files.
constexpr int kFlushSamples = 256;

// The bytes that belong to the message: what was received, cut to the message's own length.
uint32_t MessageExtent(const uint8_t* message, uint32_t length) {
    return std::min<uint32_t>(length, MessageLength(message));
}

// Dumps the first words of a malformed reply, as far as they lie inside the message.
void LogMalformed(const char* text, const uint8_t* message, uint32_t extent, uint32_t words) {
    const uint32_t inside = std::min(words, extent / 4);
    ExtLogArray(EXT_LOG_ERROR, __LINE__, kDlgFile, text, message, kLogArrayWords, static_cast<int>(inside));
}

int WholePercent(int samples) {
    return samples * 100 / kBlockSamples;
}

}  // namespace

// Frames from first on go into the channel's block from its loaded position while it has room;
// the number stored. This is where every sample of a channel arrives.
uint32_t StoreFrames(ChannelRecord& channel, const DataFrames& frames, uint32_t first) {
    const int start = channel.loaded;
    if (start < 0 || start >= kBlockSamples || first >= frames.count) return 0;
    const uint32_t count =
        std::min<uint32_t>(frames.count - first, static_cast<uint32_t>(kBlockSamples - start));
    const uint8_t* frame = frames.bytes + static_cast<size_t>(first) * frames.frameBytes;
    for (uint32_t f = 0; f < count; ++f, frame += frames.frameBytes)
        for (uint32_t k = 0; k < frames.streams; ++k)
            channel.samples[k][start + static_cast<int>(f)] = static_cast<int16_t>(ReadU16(frame + 2 * k));
    channel.loaded = static_cast<int16_t>(start + static_cast<int>(count));
    return count;
}

// The ROM commands go through the channel's turn (rom_commands.cpp).
void CTIRMDlg::SendTirmCommand(ChannelRecord& channel, uint8_t code, uint8_t argument, uint16_t payloadLength,
                               const void* payload) {
    if (code == TIRM_CMD_READ_MEZROM) {
        SendRomCommand(channel, RomCommand{code, MezRomRecord::Erased()});
        return;
    }
    if (code == TIRM_CMD_WRITE_MEZROM && payloadLength == MezRomRecord::kSize && payload) {
        SendRomCommand(channel, RomCommand{code, MezRomRecord::Read(static_cast<const uint8_t*>(payload))});
        return;
    }
    TransmitTirmCommand(channel, code, argument, payloadLength, payload);
}

bool CTIRMDlg::TransmitTirmCommand(ChannelRecord& channel, uint8_t code, uint8_t argument, uint16_t payloadLength,
                                   const void* payload) {
    if (!pAppIOCtl) return false;
    if (payloadLength > kCommandRoom - kTirmHeaderSize || (payloadLength > 0 && !payload)) return false;
    uint8_t message[kCommandRoom];
    uint32_t address = channel.AddressWord();
    uint16_t length = WriteTirmMessage(message, address, TirmCommandSource(address), code, argument, payload,
                                       payloadLength);
    uint32_t result = pAppIOCtl(channel.board, APPIOCTL_MES_TO_BOARD, message, length, nullptr, 0, nullptr);
    if (result == 0) return true;
    // While the dialog closes (the stop commands of its channels) there is nobody left to tell.
    if (!closed_) Ask("pAppIOCtl() завершился неудачно!", "Ошибка обмена", MessageIcon::None, MessageButtons::Ok);
    return false;
}

// Runs on the dialog thread, normally inside the drain of the inbound queue. A message box of a
// failed command lets the view deliver buttons and timers meanwhile, which is why the channel is
// changed before each command goes out.
void CTIRMDlg::OnTirmMessage(const uint8_t* message, uint32_t length) {
    if (!message || length < kMessageHeaderSize) return;
    const uint32_t extent = MessageExtent(message, length);
    if (extent <= kTirmCodeOffset) return;  // not even a type: nothing to tell
    TreeNode* item = FindChannelItem(MessageSource(message).word);
    ChannelRecord* channel = GetChannelRecord(item);
    if (!channel) return;
    const uint8_t type = TirmCode(message);
    if (type != TIRM_MSG_MEZROM && type != TIRM_MSG_DATA) return;

    // The payload must lie inside the message, or it is as malformed as a wrong length.
    const bool headerInside = extent >= kTirmHeaderSize;
    const uint32_t payloadLength = headerInside ? TirmPayloadLength(message) : 0;
    const bool payloadInside = headerInside && kTirmHeaderSize + payloadLength <= extent;
    if (type == TIRM_MSG_MEZROM) {
        if (!payloadInside || payloadLength != MezRomRecord::kSize) {
            LogMalformed("Invalid TIRM MEZROM message", message, extent, kMezRomDumpWords);
            return;
        }
        OnMezRomReply(item, *channel, MezRomRecord::Read(message + kTirmHeaderSize));
        return;
    }
    const uint32_t wordsPerFrame = headerInside ? TirmArgument(message) : 0;
    if (!payloadInside || payloadLength == 0 || wordsPerFrame == 0 || payloadLength < 2 * wordsPerFrame) {
        LogMalformed("Invalid TIRM DATA message", message, extent, kDataDumpWords);
        return;
    }
    OnDataReply(item, *channel, message + kTirmHeaderSize, payloadLength, wordsPerFrame);
}

void CTIRMDlg::TakeErasedRecord(TreeNode* item, ChannelRecord& channel) {
    // A failed channel keeps its state, its failure text and its box.
    if (channel.state == CS_FAILED) return;
    if (channel.state != CS_OSC_RECORD) channel.state = CS_NOT_CALIBRATED;
    View().SetItemCheck(item, true);
    UpdateCheckState(item);
}

void CTIRMDlg::TakeCalibratedRecord(TreeNode* item, ChannelRecord& channel) {
    channel.Mul0 = DecodeMul0(channel.rom.mul0);
    channel.Sub1 = DecodeSub1(channel.rom.sub1);
    channel.MulU = DecodeMulU(channel.rom.mulU);
    if (channel.state == CS_OSC_RECORD) return;
    View().SetItemCheck(item, false);
    UpdateCheckState(item);
    channel.state = CS_CALIBRATED;
}

void CTIRMDlg::OnDataReply(TreeNode* item, ChannelRecord& channel, const uint8_t* payload,
                           uint32_t payloadLength, uint32_t wordsPerFrame) {
    if (FeedSignalViews(channel, payload, payloadLength, wordsPerFrame)) return;
    if (IsStreamingState(channel.state) && FromEarlierStream(channel)) return;
    if (channel.state == CS_OSC_RECORD)
        return OnRecordedData(item, channel, payload, payloadLength, wordsPerFrame);
    const int before = channel.loaded;
    if (before < 0 || before >= kBlockSamples) return;
    const DataFrames frames{payload, 2 * wordsPerFrame, std::min(wordsPerFrame, kTirmStreams),
                            payloadLength / (2 * wordsPerFrame)};
    const int p = before + static_cast<int>(StoreFrames(channel, frames, 0));
    if (p - channel.written >= kFlushSamples) FlushOscFiles(channel);

    // Only a step that loads its block pauses for the analysis; in a passed state the samples
    // are only stored.
    if (IsLoadState(channel.state)) {
        channel.dataSinceArmed = true;
        if (p < kBlockSamples) {
            if (WholePercent(p) != WholePercent(before)) RedrawItem(item);
            return;
        }
        if (BlockHasGaps(channel)) return LoadBlockAgain(item, channel);
        PauseForAnalysis(item, channel);
    } else if (channel.state == CS_VERIFY_LOAD) {
        channel.dataSinceArmed = true;
        if (p < kBlockSamples) {
            if (WholePercent(p) != WholePercent(before)) RedrawItem(item);
            return;
        }
        if (BlockHasGaps(channel)) return LoadBlockAgain(item, channel);
        OnAsLeftBlock(item, channel);
    }
}

// A recording keeps every frame: the block fills, goes to the files in one piece per stream
// when it is full, and starts over, as often as one message needs.
void CTIRMDlg::OnRecordedData(TreeNode* item, ChannelRecord& channel, const uint8_t* payload,
                              uint32_t payloadLength, uint32_t wordsPerFrame) {
    const uint32_t secondsBefore = RecordedSamples(channel) / kTirmSampleRate;
    const DataFrames frames{payload, 2 * wordsPerFrame, std::min(wordsPerFrame, kTirmStreams),
                            payloadLength / (2 * wordsPerFrame)};
    for (uint32_t done = 0; done < frames.count;) {
        if (channel.loaded < 0) channel.loaded = channel.written = 0;
        done += StoreFrames(channel, frames, done);
        if (channel.loaded < kBlockSamples) break;
        FlushOscFiles(channel);  // the block is full
        channel.loaded = channel.written = 0;
    }
    if (RecordedSamples(channel) / kTirmSampleRate != secondsBefore) RedrawItem(item);
}
