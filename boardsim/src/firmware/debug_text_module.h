#pragma once
// Module 0x10 of the firmware: the board's debug texts. At the first link after boot it sends
// the texts the board wrote while it booted, then a heartbeat at the bench's period and, when
// the bench asks for it, a flood of texts. A message to the module is echoed as a text.
#include "firmware/firmware_module.h"

namespace boardsim {

class DebugTextModule : public FirmwareModule {
  public:
    uint32_t ModuleId() const override;
    void OnLinkUp(FirmwareContext& ctx, SimTime now, bool first) override;
    void OnLinkDown(FirmwareContext& ctx) override;
    void OnMessage(FirmwareContext& ctx, SimTime now, const uint8_t* message, size_t size) override;
    std::optional<SimTime> NextDeadline() const override;
    void OnDeadline(FirmwareContext& ctx, SimTime now) override;

  private:
    void SendBootSequence(FirmwareContext& ctx, SimTime now);

    bool linked_ = false;
    std::optional<SimTime> nextHeartbeat_;
    uint32_t heartbeats_ = 0;
    std::optional<SimTime> nextFlood_;
    uint32_t flooded_ = 0;
};

}  // namespace boardsim
