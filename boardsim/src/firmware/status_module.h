#pragma once
// Module 0x12 of the firmware: status reports, messages that are not debug texts (the host
// dumps them as words). The bench makes a board send a number of them after it connects; a
// message to the module is answered with one report at once.
//
// Report layout: header (destination 0x0B120000, source module 0x12), then u32 words:
// 12 code word 0x00010000 | report number (low 16 bits), 16 board clock (eighths of a ms),
// 20 onward the byte pattern 0x00, 0x01, 0x02, ... up to the report's length.
#include "firmware/firmware_module.h"

namespace boardsim {

constexpr uint32_t MODULE_STATUS = 0x12;
constexpr uint32_t kStatusDestination = 0x0B120000;

class StatusModule : public FirmwareModule {
  public:
    uint32_t ModuleId() const override { return MODULE_STATUS; }
    void OnLinkUp(FirmwareContext& ctx, SimTime now, bool first) override;
    void OnLinkDown(FirmwareContext& ctx) override;
    void OnMessage(FirmwareContext& ctx, SimTime now, const uint8_t* message, size_t size) override;
    std::optional<SimTime> NextDeadline() const override { return next_; }
    void OnDeadline(FirmwareContext& ctx, SimTime now) override;

  private:
    void SendReport(FirmwareContext& ctx, SimTime now, uint32_t bytes);

    bool linked_ = false;
    uint32_t sent_ = 0;  // reports sent from the bench's count
    uint32_t number_ = 0;
    std::optional<SimTime> next_;
};

}  // namespace boardsim
