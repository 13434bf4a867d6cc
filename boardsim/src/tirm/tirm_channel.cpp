/*
 * Answers the commands of one analog channel and produces its DATA messages. A start fixes the
 * start time and the first message boundary; from then on NextDeadline tells when that boundary is
 * due, and Advance sends the frames up to it and draws the next one. Every due time is derived
 * from start_ and a frame number, and sent_ is the number of the next frame, so the signal runs on
 * unbroken across messages. Samples pass through the wires, the converter and then rom_, which a
 * ROM write replaces even in the middle of a stream.
 */
#include "tirm/tirm_channel.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/tirm_fixed_point.h"
#include "firmware/debug_text.h"
#include "tirm/resource_map_messages.h"

namespace boardsim {

namespace {

constexpr uint64_t kFrameNanoseconds = 1000000000ull / kTirmSampleRate;  // 2 ms of signal

// The stream mask of an acquisition that asks for US (frame word 3) alone.
constexpr uint16_t kUsOnlyMask = 1u << 3;

std::vector<uint8_t> TirmReply(uint32_t destination, uint32_t source, uint8_t type, uint8_t frameWords,
                               uint16_t payloadLength) {
    std::vector<uint8_t> m(kTirmHeaderSize + payloadLength, 0);
    WriteMessageHeader(m.data(), static_cast<uint16_t>(m.size()), kFormatTirm, 0, destination, source);
    m[kTirmCodeOffset] = type;
    m[kTirmArgumentOffset] = frameWords;
    WriteU16(m.data() + kTirmPayloadLengthOffset, payloadLength);
    return m;
}

}  // namespace

// Members are initialized in the order the class declares them: noise_ reads faults_, so faults_
// has to stay declared before it. reference_ is null both when none was passed and when the
// channel has a script of its own, and the other methods choose between the two sources by that
// alone.
TirmChannel::TirmChannel(const TirmBench& bench, uint32_t board, uint32_t core, uint16_t address,
                         MezRomRecord rom, BenchReference* reference)
    : board_(board),
      address_(address),
      word_(TirmChannelWord(board, core, address)),
      script_(bench.ScriptOf(board, address)),
      reference_([&]() -> BenchReference* {
          const TirmChannelSetup* s = bench.ChannelSetup(board, address);
          return s && s->script ? nullptr : reference;
      }()),
      faults_([&] {
          const TirmChannelSetup* s = bench.ChannelSetup(board, address);
          return s ? s->faults : TirmChannelFaults{};
      }()),
      wires_(TrueWires(bench, board, address)),
      noise_(faults_.noise ? *faults_.noise : bench.noise),
      speed_(bench.speed),
      rom_(rom),
      noiseDraws_(TirmSeed(bench.seed, board, address, TirmStream::Noise)),
      lengthDraws_(TirmSeed(bench.seed, board, address, TirmStream::MessageLengths)) {}

void TirmChannel::Warn(FirmwareContext& ctx, SimTime now, uint16_t line, const std::string& what) {
    char text[256];
    std::snprintf(text, sizeof text, "TIRM channel 0x%03X: %s", address_, what.c_str());
    ctx.Text(now, LEVEL_WARN, CTX_HPI, "tirm.c", line, text);
}

void TirmChannel::Command(FirmwareContext& ctx, MezRomStore& roms, SimTime now, const uint8_t* message) {
    uint32_t replyTo = MessageSource(message).word;
    uint8_t code = TirmCode(message);
    switch (code) {
        case TIRM_CMD_ACQUIRE:
            Acquire(ctx, now, message, replyTo);
            return;
        case TIRM_CMD_READ_MEZROM:
            StartScriptOver();
            if (!faults_.silentRom) SendRom(ctx, replyTo);
            return;
        case TIRM_CMD_WRITE_MEZROM:
            if (faults_.silentWrite) return;  // lost on its way: the ROM and the script stay as they are
            // Checked before anything changes, so a write of the wrong length gets no reply and
            // leaves the record and the script position as they were.
            if (TirmPayloadLength(message) != MezRomRecord::kSize) {
                Warn(ctx, now, 118,
                     "ROM write with " + std::to_string(TirmPayloadLength(message)) +
                         " payload bytes ignored (6 expected)");
                return;
            }
            StartScriptOver();
            // A ROM that refuses the write answers with the record it still holds.
            if (faults_.refuseWrite) return SendRom(ctx, replyTo);
            rom_ = MezRomRecord::Read(message + kTirmHeaderSize);
            // rom_ is already replaced here, so after a failed store the reply and later frames
            // still use the new record.
            if (!roms.Write(board_, address_, rom_))
                Warn(ctx, now, 124,
                     "record kept in memory only, the simulator's ROM file " + roms.Path() +
                         (roms.Problem().empty() ? " cannot be written" : " is damaged"));
            SendRom(ctx, replyTo);
            return;
        default:
            Warn(ctx, now, 129, "command " + std::to_string(code) + " not served");
    }
}

void TirmChannel::Acquire(FirmwareContext& ctx, SimTime now, const uint8_t* message, uint32_t replyTo) {
    const uint8_t argument = TirmArgument(message);
    if (argument > 1) {
        Warn(ctx, now, 135,
             "acquisition argument " + std::to_string(argument) + " not served (0 stop, 1 start)");
        return;
    }
    if (argument == 0) {
        // Only a stream that connected a step of the board's source reports its end: the frames
        // sent, and how long after the due time of frame kBlockFrames the stop came, negative if
        // before it. A repeated stop reports nothing, as streaming_ is already false.
        if (streaming_ && reference_ && !checking_)
            reference_->StreamStopped(sent_, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                 now - FrameDue(BenchReference::kBlockFrames)));
        streaming_ = false;
        return;
    }
    checking_ = TirmPayloadLength(message) == 2 && ReadU16(message + kTirmHeaderSize) == kUsOnlyMask;
    if (!checking_) step_ = ConnectReference();
    streaming_ = true;
    replyTo_ = replyTo;
    start_ = now;
    sent_ = 0;
    // The remainder lies in 0..40, so a message gets 10 to 50 frames: a draw of 45 leaves 4 and
    // makes 14 frames, due 28 ms after the start at speed 1.
    boundary_ =
        kMinFramesPerMessage + lengthDraws_.Next() % (kMaxFramesPerMessage - kMinFramesPerMessage + 1);
}

const SignalStep& TirmChannel::ConnectReference() {
    if (reference_) return reference_->Connect();
    const SignalStep& step = script_[nextStep_];
    nextStep_ = (nextStep_ + 1) % script_.size();
    return step;
}

void TirmChannel::StartScriptOver() {
    if (reference_)
        reference_->StartOver();
    else
        nextStep_ = 0;
}

void TirmChannel::SendRom(FirmwareContext& ctx, uint32_t replyTo) {
    std::vector<uint8_t> m = TirmReply(replyTo, word_, TIRM_MSG_MEZROM, 0, MezRomRecord::kSize);
    rom_.Write(m.data() + kTirmHeaderSize);
    ctx.Send(std::move(m));
}

// Multiplying before dividing keeps the fractions: frame 25 at speed 4 is due after 12.5 ms.
// Counting from start_ keeps rounding from adding up over a long stream.
SimTime TirmChannel::FrameDue(uint64_t frame) const {
    return start_ + std::chrono::duration_cast<SimClock::duration>(
                        std::chrono::nanoseconds(frame * kFrameNanoseconds / speed_));
}

std::optional<SimTime> TirmChannel::NextDeadline() const {
    if (!streaming_) return std::nullopt;
    return FrameDue(boundary_);
}

void TirmChannel::Advance(FirmwareContext& ctx, SimTime now, SimClock::duration onTimeWithin) {
    if (!streaming_ || FrameDue(boundary_) > now) return;
    // A boundary of 14 frames due at 28 ms and served at 32 ms, with 16 ms allowed, sends exactly
    // 14 frames, not the 16 sampled by then.
    if (now - FrameDue(boundary_) < onTimeWithin) {
        SendFrames(ctx, boundary_);
    } else {
        // Everything sampled by now goes out, also when the board woke up late.
        auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count();
        uint64_t due = static_cast<uint64_t>(elapsed) * speed_ / kFrameNanoseconds;
        // due can fall one short of the boundary because FrameDue rounds down: at speed 3 frame 10
        // is due after 6666666 ns, which converts back to 9.
        SendFrames(ctx, std::max(due, boundary_));
    }
    boundary_ = sent_ + kMinFramesPerMessage +
                lengthDraws_.Next() % (kMaxFramesPerMessage - kMinFramesPerMessage + 1);
}

void TirmChannel::SendFrames(FirmwareContext& ctx, uint64_t upto) {
    constexpr uint32_t kFrameBytes = 2 * kTirmStreams;
    // Frames of a late wake-up go out in as few messages as the maximum allows, of even length,
    // so that none is shorter than a regular one (263 frames: 132 and 131, not 256 and 7).
    const uint64_t messages = (upto - sent_ + kMaxFramesPerLateMessage - 1) / kMaxFramesPerLateMessage;
    for (uint64_t left = messages; left > 0; --left) {
        uint32_t frames = static_cast<uint32_t>((upto - sent_ + left - 1) / left);
        std::vector<uint8_t> m = TirmReply(replyTo_, word_, TIRM_MSG_DATA, kTirmStreams,
                                           static_cast<uint16_t>(frames * kFrameBytes));
        SignalSamples signal(step_, sent_, wires_.phase, faults_.frequency.value_or(0));
        for (uint32_t i = 0; i < frames; ++i, signal.Step())
            WriteFrame(m.data() + kTirmHeaderSize + i * kFrameBytes, signal.Voltages());
        sent_ += frames;
        ctx.Send(std::move(m));
    }
}

void TirmChannel::WriteFrame(uint8_t* out, const WireVoltages& v) {
    int16_t w[2];
    for (int k = 0; k < 2; ++k) {
        // A broken wire sees 0 V but still reads its zero level plus noise. Both wires take a
        // noise draw in either case, so the fault does not shift the noise sequence.
        double u = faults_.brokenWire == static_cast<uint32_t>(k) ? 0 : v.u[k];
        w[k] = ConverterCount(wires_.wires.zero[k], wires_.wires.gain[k], u, noise_ * noiseDraws_.Gaussian());
    }
    // UW and US go through the ROM's record as it stands now, as the board computes them.
    DiffSample d = CalcDiffSample(w[0], w[1], rom_);
    if (faults_.wrongUs) {
        MezRomRecord wrong = rom_;
        wrong.mulU = static_cast<uint16_t>(wrong.mulU / 2);
        // Only the US word is replaced; rom_ itself keeps its value, so a ROM read does not show
        // this fault.
        d.us = CalcDiffSample(w[0], w[1], wrong).us;
    }
    WriteU16(out, static_cast<uint16_t>(w[0]));
    WriteU16(out + 2, static_cast<uint16_t>(w[1]));
    WriteU16(out + 4, static_cast<uint16_t>(d.uw));
    WriteU16(out + 6, static_cast<uint16_t>(d.us));
}

}  // namespace boardsim
