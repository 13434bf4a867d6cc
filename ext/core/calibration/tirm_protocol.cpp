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

void CTIRMDlg::SendTirmCommand(ChannelRecord& channel, uint8_t code, uint8_t argument, uint16_t payloadLength,
                               const void* payload) {
    if (!pAppIOCtl) return;
    if (payloadLength > kCommandRoom - kTirmHeaderSize || (payloadLength > 0 && !payload)) return;
    uint8_t message[kCommandRoom];
    uint32_t address = channel.AddressWord();
    uint16_t length = WriteTirmMessage(message, address, TirmCommandSource(address), code, argument, payload,
                                       payloadLength);
    uint32_t result = pAppIOCtl(channel.board, APPIOCTL_MES_TO_BOARD, message, length, nullptr, 0, nullptr);
    // While the dialog closes (the stop commands of its channels) there is nobody left to tell.
    if (result != 0 && !closed_)
        Ask("pAppIOCtl() завершился неудачно!", "Ошибка обмена", MessageIcon::None, MessageButtons::Ok);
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

// A reply that finds the channel in a calibration step or with a ROM write still to send
// answers a read sent before that began (the procedure's own writes are answered after they
// went out). The step or the write owns the channel's record and state, so such a reply only
// goes into the image. A recording channel takes the record but goes on recording: its stream
// and its count in nOscRecording end with Stop, which asks for the record again.
void CTIRMDlg::OnMezRomReply(TreeNode* item, ChannelRecord& channel, const MezRomRecord& record) {
    const bool owned = IsCalibrationStepState(channel.state) || channel.state == CS_ROM_WRITE_PAUSE ||
                       channel.timer == ChannelTimer::WriteDelay;
    if (!owned) {
        if (HasRomWrite(channel)) EndRomWrite(channel);
        // Only while the record the dialog last sent is the erased one: an erase that went
        // unanswered and was followed by new coefficients is not what this reply answers.
        if (std::exchange(channel.eraseRequested, false) && channel.rom.IsErased()) NoteEraseAnswer(channel, record);
        channel.rom = record;
        if (record.IsErased())
            TakeErasedRecord(item, channel);
        else
            TakeCalibratedRecord(item, channel);
    }
    StoreRomImage(services_.filesDirectory, channel.number, record);
    RedrawItem(item);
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
        if (p < kBlockSamples) {
            if (WholePercent(p) != WholePercent(before)) RedrawItem(item);
            return;
        }
        if (BlockHasGaps(channel)) return LoadBlockAgain(item, channel);
        PauseForAnalysis(item, channel);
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
