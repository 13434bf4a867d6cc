// The check after the write (as-left): once the board confirms a channel's new coefficients,
// and while the inverse DC the operator connected for the last step is still there, a block of
// the channel's calibrated stream (US, which the board computes through the record now in its
// ROM) must read the reversed voltage within the DC step's tolerance. Only then is the channel
// calibrated; a channel whose board reads otherwise fails with the value it read. The ROM keeps
// the record written either way: nothing is written that the operator did not ask for.
#include <charconv>
#include <cmath>
#include <string>

#include "calibration/channel_transitions.h"
#include "common/tirm_fixed_point.h"
#include "common/tirm_message.h"
#include "dialog/tirm_dialog.h"
#include "plugin/ext_log.h"

namespace {

// As long as a step's block may take before it counts as having no stream.
constexpr uint32_t kAsLeftTimeoutMs = 3 * kBlockSamples * 1000 / kTirmSampleRate;
constexpr const char* kAsLeftPrefix = "Проверка после записи: ";
constexpr const char* kAsLeftNoDataText = "Проверка после записи: нет данных за 12 сек";

// The acquisition of the check asks for the calibrated stream only (a stream mask as payload:
// bit k stands for frame word k). A board that does not know the mask streams whole frames,
// which serve as well: the check reads US from them.
constexpr uint16_t kAsLeftStreams = StreamBit(STREAM_US);

// "%3.1f" in the C locale, whatever the host's.
std::string Volts(double value) {
    char text[400];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    std::string number(text, result.ec == std::errc() ? result.ptr : text);
    return number.size() < 3 ? std::string(3 - number.size(), ' ') + number : number;
}

double MeanOf(const int16_t* samples, int count) {
    double sum = 0;
    for (int i = 0; i < count; ++i) sum += samples[i];
    return count > 0 ? sum / count : 0;
}

}  // namespace

// The write is confirmed and its record taken; the channel stays in the calibration (and in
// nCalibrating) until its check ends.
void CTIRMDlg::StartAsLeftCheck(const ChannelSlot& slot, ChannelRecord& channel) {
    CancelChannelTimer(channel);
    channel.state = CS_VERIFY_LOAD;
    channel.loaded = 0;
    channel.written = 0;
    channel.lostAtBlockStart = LostSoFar(channel);
    StartStream(channel);
    ArmChannelTimer(channel, ChannelTimer::LoadTimeout, kAsLeftTimeoutMs);
    uint8_t payload[2];
    WriteU16(payload, kAsLeftStreams);
    SendTirmCommand(channel, TIRM_CMD_ACQUIRE, 1, sizeof payload, payload);
    if (Revisit(slot)) RedrawItem(slot.item);
}

// The block is whole: the mean of its US samples, in volts, against the inverse DC.
void CTIRMDlg::OnAsLeftBlock(TreeNode* item, ChannelRecord& channel) {
    const double read = MeanOf(channel.samples[STREAM_US], kBlockSamples);
    const double expected = -channel.expectedDc;
    const bool passed = std::fabs(read - expected) <= reference.dScale * reference.U;
    channel.measured.asLeft = passed ? AsLeftVerdict::Passed : AsLeftVerdict::Failed;
    channel.measured.asLeftV = read;
    const std::string where = " [Board=" + std::to_string(channel.board) +
                              ",Mez=" + std::to_string(channel.mezzanine) +
                              ",MezChannel=" + std::to_string(channel.number) + "]";
    if (!passed) {
        FailAsLeftCheck(
            item, channel, ChannelEvent::AsLeftFailed,
            std::string(kAsLeftPrefix) + "Напряжение " + Volts(read) + "В вместо " + Volts(expected) + "В",
            " US=" + Volts(read) + " V, expected " + Volts(expected) + " V");
        return;
    }
    const ChannelTransition* pass = FindTransition(channel, ChannelEvent::AsLeftPassed);
    if (!pass) return;
    ExtLogPrintf(EXT_LOG_INFO, __LINE__, kDlgFile, "VERIFY%s US=%s V, expected %s V", where.c_str(),
                 Volts(read).c_str(), Volts(expected).c_str());
    const ChannelSlot slot = SlotOf(channel);
    const bool streamed = FinishActivity(channel);
    TakeCalibratedRecord(item, channel);
    channel.state = pass->to;
    run_.NoteWritten(channel, channel.rom, ChannelStatusOf(channel).text);
    if (streamed) SendTirmCommand(channel, TIRM_CMD_ACQUIRE, 0, 0, nullptr);
    if (Revisit(slot)) RedrawItem(slot.item);
}

// No data for a whole time-out, as for a step's block.
void CTIRMDlg::OnAsLeftTimeout(const ChannelSlot& slot, ChannelRecord& channel) {
    if (channel.dataSinceArmed) {
        channel.dataSinceArmed = false;
        ArmChannelTimer(channel, ChannelTimer::LoadTimeout, kAsLeftTimeoutMs);
        return;
    }
    channel.measured.asLeft = AsLeftVerdict::NoData;
    FailAsLeftCheck(slot.item, channel, ChannelEvent::LoadStalled, kAsLeftNoDataText, std::string());
}

// The channel leaves the calibration with the failure; its ROM keeps the record written, and
// its box stays set as for every failure.
void CTIRMDlg::FailAsLeftCheck(TreeNode* item, ChannelRecord& channel, ChannelEvent event,
                               const std::string& text, const std::string& detail) {
    const ChannelTransition* failure = FindTransition(channel, event);
    if (!failure) return;
    const ChannelSlot slot = SlotOf(channel);
    const bool streamed = FinishActivity(channel);
    channel.state = failure->to;
    channel.failureText = text;
    ExtLogPrintf(EXT_LOG_ERROR, __LINE__, kDlgFile, "%s [Board=%u,Mez=%u,MezChannel=%u]%s", text.c_str(),
                 static_cast<unsigned>(channel.board), static_cast<unsigned>(channel.mezzanine),
                 static_cast<unsigned>(channel.number), detail.c_str());
    run_.NoteWritten(channel, channel.rom, ChannelStatusOf(channel).text);
    if (streamed) SendTirmCommand(channel, TIRM_CMD_ACQUIRE, 0, 0, nullptr);
    if (Revisit(slot) == item && item) RedrawItem(item);
}
