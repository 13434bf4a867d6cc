/*
 * Simulates boards that reply to a dialog's commands and runs its timers on a fake clock, so tests
 * can step through a calibration. Settle alternates two moves: Answer turns the commands recorded
 * so far into DATA or MEZROM replies, then FireNextTimer advances the clock to the next due timer.
 * Replies can make the dialog send more, and answered_ marks how far the recorder has been read.
 * The per-channel state in bench picks the signal and the faults, while reference supplies the
 * voltages and frequency, so both must be set before the commands they affect are answered.
 */
#include "procedure_bench.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "common/tirm_fixed_point.h"
#include "dialog/dialog_settings.h"

namespace {

// Frames per DATA message, as a board that woke up late sends them.
constexpr unsigned kFramesPerMessage = 256;

// A frame is four 16-bit words, W0, W1, UW and US, at byte offsets 0, 2, 4 and 6. UW and US are
// computed from the same two samples, so they differ only when usRecord does.
Message DataMessage(ChannelKey key, const int16_t* w0, const int16_t* w1, unsigned first, unsigned frames,
                    const BenchChannel& channel) {
    std::vector<uint8_t> payload(8 * frames, 0);
    MezRomRecord usRecord = channel.rom;
    // Halves a local copy: channel.rom stays intact, so UW and ROM replies still use the full
    // value. Integer division turns 1001 into 500.
    if (channel.wrongUs) usRecord.mulU = static_cast<uint16_t>(usRecord.mulU / 2);
    for (unsigned f = 0; f < frames; ++f) {
        const int16_t s0 = w0[first + f], s1 = w1[first + f];
        WriteU16(payload.data() + 8 * f, static_cast<uint16_t>(s0));
        WriteU16(payload.data() + 8 * f + 2, static_cast<uint16_t>(s1));
        WriteU16(payload.data() + 8 * f + 4, static_cast<uint16_t>(CalcDiffSample(s0, s1, channel.rom).uw));
        WriteU16(payload.data() + 8 * f + 6, static_cast<uint16_t>(CalcDiffSample(s0, s1, usRecord).us));
    }
    return TirmReply(key.first, key.second, TIRM_MSG_DATA, 4, payload);
}

}  // namespace

Message RomMessage(ChannelKey key, const MezRomRecord& record) {
    std::vector<uint8_t> payload(MezRomRecord::kSize);
    record.Write(payload.data());
    return TirmReply(key.first, key.second, TIRM_MSG_MEZROM, 0, payload);
}

// The bench entries must exist before Answer runs, because it skips commands for channels it can't
// find there.
ProcedureBench::ProcedureBench() {
    for (ChannelKey key : kChannels) bench[key] = BenchChannel{};
    Deliver(ResMap(
        0, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(0, 0x10), ChannelEntry(0, 0x11)}));
    Deliver(ResMap(1, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(1, 0x10)}));
    dialog->OnShowWindow();
    Answer();
    TypeReference(reference);
}

// Keeps the texts as well as typing them, because SendBlock computes the wire signals from
// reference.
void ProcedureBench::TypeReference(const ReferenceTexts& texts) {
    reference = texts;
    view->SetControlText(IDC_SIN_U, texts.SinU);
    view->SetControlText(IDC_SIN_HZ, texts.SinHz);
    view->SetControlText(IDC_DC_U, texts.U);
}

void ProcedureBench::Calibrate(std::initializer_list<MessageAnswer> answers) {
    // Queued before the press, so that a prompt raised inside the button handler already finds its
    // answer.
    view->answers.insert(view->answers.end(), answers);
    dialog->OnCalibrateButton();
}

void ProcedureBench::SetChecked(ChannelKey channel, bool checked) {
    if (view->Item(Item(channel)).checked != checked) dialog->OnTreeClick(Item(channel), true);
}

// One block of the channel's next step: the sine on both wires, then +U on wire 0 against wire
// 1, then -U. The signal is what the operator was asked to connect.
void ProcedureBench::Stream(ChannelKey key, BenchChannel& channel) {
    // The counter is read before it is advanced: starts 0, 1, 2 give sine, direct, inverse, and
    // start 3 is a sine again.
    const unsigned step = static_cast<unsigned>(channel.acquisitions++ % 3);
    SendBlock(key, channel, step, 0, std::min<unsigned>(channel.framesPerStart, kBlockSamples));
}

void ProcedureBench::StreamLastStep(ChannelKey key, BenchChannel& channel) {
    ++channel.usOnlyAcquisitions;
    // Adding 2 steps back by one modulo 3 without going negative: after three acquisitions, 5 % 3
    // gives 2, the inverse step. acquisitions itself stays put, so the next full start carries on
    // the cycle.
    const unsigned step = static_cast<unsigned>((channel.acquisitions + 2) % 3);
    SendBlock(key, channel, step, 0, std::min<unsigned>(channel.framesPerStart, kBlockSamples));
}

void ProcedureBench::CompleteBlock(ChannelKey key) {
    const BenchChannel& channel = bench.at(key);
    if (channel.acquisitions == 0) return;
    const unsigned step = static_cast<unsigned>((channel.acquisitions - 1) % 3);
    // Starts where Stream stopped, so framesPerStart must not change in between. If the start
    // already sent the whole block, the range is empty and nothing is sent.
    SendBlock(key, channel, step, std::min<unsigned>(channel.framesPerStart, kBlockSamples), kBlockSamples);
}

void ProcedureBench::SendBlock(ChannelKey key, const BenchChannel& channel, unsigned step, unsigned first,
                               unsigned end) {
    const double sinU = DecimalValue(reference.SinU), hz = DecimalValue(reference.SinHz);
    const double u = DecimalValue(reference.U);
    Counts w0, w1;
    switch (step) {
        case 0:
            // SinU is an RMS value and the wire model takes the amplitude: 220 becomes about 311.
            w0 = WireSine(channel.wire0, std::sqrt(2.0) * sinU, hz);
            w1 = WireSine(channel.wire1, std::sqrt(2.0) * sinU, hz);
            break;
        case 1:
            w0 = WireDc(channel.wire0, channel.deadDirectStep ? 0 : u);
            w1 = WireDc(channel.wire1, 0);
            break;
        default:
            w0 = WireDc(channel.wire0, -u);
            w1 = WireDc(channel.wire1, 0);
            break;
    }
    int16_t s0[kBlockSamples], s1[kBlockSamples];
    // The whole block is generated even when part of it is sent, so a later remainder continues
    // the sine at the right phase.
    Fill(s0, kBlockSamples, w0);
    Fill(s1, kBlockSamples, w1);
    // The last message may be shorter: 600 frames go out as 256, 256 and 88.
    for (unsigned at = first; at < end; at += kFramesPerMessage)
        Deliver(DataMessage(key, s0, s1, at, std::min(kFramesPerMessage, end - at), channel));
}

void ProcedureBench::Answer() {
    // The size is read again on each pass, so commands sent in response to a reply are answered in
    // the same call.
    for (; answered_ < recorder.Sent().size(); ++answered_) {
        // Taken by copy, since Deliver below can add to the recorder while this message is still
        // in use.
        const SentMessage sent = recorder.Sent()[answered_];
        // Commands whose send failed get no reply, yet still count as answered and are not looked
        // at again.
        if (!sent.IsTirmCommand() || sent.result != 0) continue;
        const uint32_t destination = sent.Destination();
        const ChannelKey key{BoardAddress{destination}.Board(), TirmChannelAddress(destination)};
        auto it = bench.find(key);
        if (it == bench.end()) continue;
        BenchChannel& channel = it->second;
        switch (sent.Command()) {
            case TIRM_CMD_ACQUIRE:
                if (sent.Argument() != 1 || !channel.streamsBlocks) break;
                // A payload of exactly one stream word, set to US alone, repeats the last step.
                // Other starts, including those without a payload, move on to the next step.
                if (sent.bytes.size() == kTirmHeaderSize + 2 &&
                    ReadU16(sent.bytes.data() + kTirmHeaderSize) == StreamBit(STREAM_US)) {
                    if (channel.answersUsOnly) StreamLastStep(key, channel);
                } else {
                    Stream(key, channel);
                }
                break;
            case TIRM_CMD_WRITE_MEZROM:
                if (!channel.answersWrites) break;
                // A refused write is still answered, but with the old record. An accepted one also
                // changes the UW and US of later frames.
                if (!channel.refusesWrites) channel.rom = MezRomRecord::Read(sent.bytes.data() + kTirmHeaderSize);
                Deliver(RomMessage(key, channel.rom));
                break;
            case TIRM_CMD_READ_MEZROM:
                if (channel.answersReads) Deliver(RomMessage(key, channel.rom));
                break;
        }
    }
}

bool ProcedureBench::FireNextTimer(uint64_t notAfterMs) {
    uint32_t next = 0;
    uint64_t nextDue = std::numeric_limits<uint64_t>::max();
    size_t nextSetAt = 0;
    for (const auto& [id, ms] : view->runningTimers) {
        // The last call that set the timer is the one that runs.
        for (size_t i = view->timerCalls.size(); i-- > 0;) {
            const TimerCall& call = view->timerCalls[i];
            if (call.id != id) continue;
            const uint64_t due = call.atMs + call.milliseconds;
            // A timer set at 50 for 100 ms and one set at 100 for 50 ms both fall due at 150; the
            // lower call index wins.
            if (due < nextDue || (due == nextDue && i < nextSetAt)) {
                next = id;
                nextDue = due;
                nextSetAt = i;
            }
            break;
        }
    }
    if (nextDue == std::numeric_limits<uint64_t>::max() || nextDue > notAfterMs) return false;
    // An overdue timer fires at the present time, as the clock must not run backwards.
    if (clock.nowMs < nextDue) clock.nowMs = nextDue;
    dialog->OnTimer(next);
    return true;
}

void ProcedureBench::Settle() {
    // The limit turns a timer that keeps setting itself again into a test failure instead of an
    // endless loop. Answering first lets replies arrive before a time-out can fire.
    for (int round = 0; round < 1000; ++round) {
        Answer();
        if (!FireNextTimer()) return;
    }
    throw std::logic_error("the procedure never settled");
}

void ProcedureBench::SettleWithin(uint64_t milliseconds) {
    // Fixed on entry, so fired timers don't extend the window. From 1000 with 500 ms, a timer due
    // at 1500 fires and one due at 1501 stays. The clock stops at the last timer fired, not at the
    // end.
    const uint64_t end = clock.nowMs + milliseconds;
    for (int round = 0; round < 1000; ++round) {
        Answer();
        if (!FireNextTimer(end)) return;
    }
    throw std::logic_error("the procedure never settled");
}

bool ProcedureBench::OnlyLoadTimersRun() {
    for (const auto& [id, ms] : view->runningTimers) {
        // Undoes the timer id, which is board * 65536 + address + 1: 65553 gives board 1, address
        // 0x10.
        const ChannelRecord* channel =
            CTIRMDlg::GetChannelRecord(ChannelItem((id - 1) / 65536, (id - 1) % 65536));
        if (!channel || channel->timer != ChannelTimer::LoadTimeout) return false;
    }
    // Also true when no timer runs at all.
    return true;
}

std::vector<ProcedureBench::Command> ProcedureBench::Commands(uint8_t code) const {
    std::vector<Command> commands;
    for (const SentMessage& sent : recorder.TirmCommands(code))
        commands.push_back(Command{
            BoardAddress{sent.Destination()}.Board(), TirmChannelAddress(sent.Destination()), sent.Argument(),
            sent.atMs, std::vector<uint8_t>(sent.bytes.begin() + kTirmHeaderSize, sent.bytes.end())});
    return commands;
}

std::vector<std::string> ProcedureBench::Captions() const {
    std::vector<std::string> captions;
    for (const ShownMessage& message : view->messages) captions.push_back(message.caption);
    return captions;
}

// The underscores on both sides make the stream name match as a whole part of the file name.
// Directory order is unspecified, so callers must not rely on the order of the result.
std::vector<std::string> ProcedureBench::OscFiles(const std::string& stream) const {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path()))
        if (entry.path().filename().string().find("_" + stream + "_") != std::string::npos)
            files.push_back(entry.path().string());
    return files;
}
