#pragma once
// One analog channel of a simulated TIRM mezzanine: its wires and converter, the reference
// signal connected to it, its calibration ROM record and its stream of samples.
//
// Commands (common/tirm_message.h):
//   TIRM_CMD_ACQUIRE 1      connects the reference and starts a stream of DATA replies; 0 stops
//                           it. A channel with a script of its own connects its next step (after
//                           the last the first again); any other the bench's source as it stands
//                           (bench_reference.h). A start whose payload is the 16-bit stream mask
//                           of US alone (0x0008) is the check of the calibrated stream after a
//                           ROM write: the channel keeps the signal it had, and neither its
//                           script nor the bench's source is moved by that stream, so that the
//                           next calibration still meets the sine. Frames hold all four words
//                           whatever the mask asks.
//   TIRM_CMD_READ_MEZROM    MEZROM reply with the record (none with the silentrom fault)
//   TIRM_CMD_WRITE_MEZROM   stores the 6-byte payload, MEZROM reply with the record now stored
//                           (the silentwrite fault loses the command: nothing is stored or sent;
//                           with refusewrite nothing is stored and the reply holds the old record)
// Both ROM commands start the script over (the bench source's for a channel on it). Replies go
// to the source word of the command, from
// the channel's address word.
//
// A stream sends 500 frames per second of signal time (Speed times as many per second of the
// board's clock): frame k is due k * 2 ms / Speed after the start. The frames go out in DATA
// messages of 10 to 50 frames (20 to 100 ms of signal, drawn per message); a late board sends
// what is due at once, at most 256 frames a message. Each frame holds W0, W1 and the UW and US
// that the board computes from them with its ROM words (WriteFrame; the wrongus fault halves
// the MulU word the US stream goes through).
#include <cstdint>
#include <optional>
#include <string>

#include "firmware/firmware_module.h"
#include "tirm/bench_reference.h"
#include "tirm/mezrom_store.h"
#include "tirm/tirm_bench.h"
#include "tirm/wire_model.h"

namespace boardsim {

constexpr uint32_t kMinFramesPerMessage = 10;
constexpr uint32_t kMaxFramesPerMessage = 50;
constexpr uint32_t kMaxFramesPerLateMessage = 256;

class TirmChannel {
  public:
    // reference: the board's bench source, which a channel without a script of its own
    // follows; it outlives the channel. Without one the channel steps through its script itself.
    TirmChannel(const TirmBench& bench, uint32_t board, uint32_t core, uint16_t address, MezRomRecord rom,
                BenchReference* reference = nullptr);

    uint16_t Address() const { return address_; }
    // A TIRM command whose payload lies within the message.
    void Command(FirmwareContext& ctx, MezRomStore& roms, SimTime now, const uint8_t* message);
    // The link closed: the stream ends.
    void StopStream() { streaming_ = false; }
    std::optional<SimTime> NextDeadline() const;
    // A board that serves its channels on a tick of its own is late by design: a message sent
    // within onTimeWithin of its due time holds what it would have held on time.
    void Advance(FirmwareContext& ctx, SimTime now, SimClock::duration onTimeWithin = {});

  private:
    void Acquire(FirmwareContext& ctx, SimTime now, const uint8_t* message, uint32_t replyTo);
    void SendRom(FirmwareContext& ctx, uint32_t replyTo);
    const SignalStep& ConnectReference();
    void StartScriptOver();
    void Warn(FirmwareContext& ctx, SimTime now, uint16_t line, const std::string& what);
    SimTime FrameDue(uint64_t frame) const;
    void SendFrames(FirmwareContext& ctx, uint64_t upto);
    void WriteFrame(uint8_t* out, const WireVoltages& v);

    const uint32_t board_;
    const uint16_t address_;
    const uint32_t word_;  // the channel's address word
    const SignalScript& script_;
    BenchReference* const reference_;  // null: the channel steps through its own script
    const TirmChannelFaults faults_;
    const ChannelWires wires_;
    const double noise_;
    const uint32_t speed_;
    MezRomRecord rom_;
    SplitMix64 noiseDraws_;
    SplitMix64 lengthDraws_;

    size_t nextStep_ = 0;  // its own script's step the next acquisition connects
    SignalStep step_;      // connected now
    bool streaming_ = false;
    bool checking_ = false;  // the stream checks the calibrated stream: it moves no reference
    uint32_t replyTo_ = 0;
    SimTime start_{};
    uint64_t sent_ = 0;      // frames sent since the start
    uint64_t boundary_ = 0;  // frames the next message is due at
};

}  // namespace boardsim
