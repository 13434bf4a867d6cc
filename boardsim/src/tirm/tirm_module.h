#pragma once
// Module 0x14 of the firmware: the board's TIRM mezzanines. The bench lists the board's
// resource map (tirm_bench.h); every channel entry of it is a channel that answers TIRM
// commands at its address (tirm_channel.h).
//
// The board sends its resource map each time the link to the host opens, and again whenever a
// resource-map request (format 0, code word 0xFF000000) reaches it. The host routes a message
// by the board bits of its destination, so the plug-in's request (destination 0x0A140000)
// reaches board 0 only; the other boards answer a request only when one is sent to them and
// otherwise rely on the map they sent when their link opened. A board without a map sends
// none and leaves requests unanswered.
//
// A TIRM command (format 'G') goes to the channel whose address is bits 0..11 of its
// destination. A command for no channel, a command whose payload runs past the message, and
// any other message to the module are answered with a WARN debug text.
//
// The channels' streams are served on a tick of kSendTick, on one grid of the clock for every
// board: a pass sends the messages of every channel whose frames fell due since the last, so
// that the boards' passes of a grid point run together on the library's deadline thread
// (board/deadline_thread.h), which wakes once per tick for all boards instead of once per
// message of each (32 channels send about 530 messages a second). A message leaves at most a tick
// after its last frame was due, and holds what it would have held on time.
#include <chrono>
#include <memory>
#include <vector>

#include "firmware/firmware_module.h"
#include "tirm/tirm_channel.h"

namespace boardsim {

inline constexpr std::chrono::milliseconds kSendTick{8};

class TirmModule : public FirmwareModule {
  public:
    uint32_t ModuleId() const override;
    void OnLinkUp(FirmwareContext& ctx, SimTime now, bool first) override;
    void OnLinkDown(FirmwareContext& ctx) override;
    void OnMessage(FirmwareContext& ctx, SimTime now, const uint8_t* message, size_t size) override;
    std::optional<SimTime> NextDeadline() const override;
    void OnDeadline(FirmwareContext& ctx, SimTime now) override;

  private:
    // The channels of the board's map, made at the first call that has the board at hand.
    void SetUp(FirmwareContext& ctx);
    void SendMap(FirmwareContext& ctx);
    void OnCommand(FirmwareContext& ctx, SimTime now, const uint8_t* message, size_t size);
    TirmChannel* FindChannel(uint16_t address);

    bool setUp_ = false;
    std::unique_ptr<BenchReference> reference_;  // made with the channels, from the bench's script
    std::vector<std::unique_ptr<TirmChannel>> channels_;
};

}  // namespace boardsim
