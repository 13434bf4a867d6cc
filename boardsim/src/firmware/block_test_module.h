#pragma once
// Module 0x11 of the firmware: the block test. When the host raises the host-to-CPU interrupt
// the module reads the test messages that the host left at the start of the exchange buffer
// (u32 length of the messages at byte 0, then messages of the board message layout, each on a
// 4-byte boundary), answers each block-test message (destination node 0xA, module 0x11) with
// the same message, destination and source words exchanged, writes the answers and their
// total length back from byte 0, and clears the interrupt. The answer area is the first 32 KiB
// of the buffer (all of it when the buffer is smaller).
//
// Other messages in the buffer are not answered. With a length word beyond the area only the
// messages that lie wholly in the area are read. A message under 12 bytes, over 2048 bytes or
// past the length ends the reading; the module then adds a WARN debug text saying so. With the bench's
// AnswerTextPeriod n it also adds an INFO text to the 1st, (n+1)-th, ... answer. Texts come after the answers
// and only when they fit.
//
// A block-test message sent through the message path is answered the same way, as a message
// to the host.
#include "firmware/firmware_module.h"

namespace boardsim {

constexpr uint32_t kAnswerAreaSize = 32768;
constexpr uint32_t kMaxTestMessage = 2048;

class BlockTestModule : public FirmwareModule {
  public:
    uint32_t ModuleId() const override;
    void OnLinkUp(FirmwareContext&, SimTime, bool) override { linked_ = true; }
    void OnLinkDown(FirmwareContext&) override { linked_ = false; }
    void OnMessage(FirmwareContext& ctx, SimTime now, const uint8_t* message, size_t size) override;
    void OnHostInterrupt(FirmwareContext& ctx, SimTime now) override;
    std::optional<SimTime> NextDeadline() const override;
    void OnDeadline(FirmwareContext& ctx, SimTime now) override;

  private:
    // Reads the messages, writes the answers; the extra time the interrupt stays pending.
    uint32_t Answer(FirmwareContext& ctx, SimTime now);

    bool linked_ = false;
    uint32_t answered_ = 0;  // interrupts served since the program started
    std::optional<SimTime> serviceAt_;
    std::optional<SimTime> clearAt_;
};

}  // namespace boardsim
