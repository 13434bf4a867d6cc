#pragma once
// The program running on a board: its modules from the registry, the link state and the
// dispatch of messages from the host by the module field of their destination.
#include <memory>
#include <vector>

#include "firmware/firmware_module.h"

namespace boardsim {

class Firmware {
  public:
    explicit Firmware(FirmwareContext& ctx);

    void LinkUp(SimTime now);
    void LinkDown();
    bool Linked() const { return linked_; }
    // A message from the host. A message too short or with a wrong length field, or for a
    // module the firmware does not serve, is answered with a WARN text.
    void Message(SimTime now, const uint8_t* message, size_t size);
    void HostInterrupt(SimTime now);

    std::optional<SimTime> NextDeadline() const;
    void Advance(SimTime now);

  private:
    FirmwareContext& ctx_;
    std::vector<std::unique_ptr<FirmwareModule>> modules_;
    bool linked_ = false;
    bool linkedBefore_ = false;
};

}  // namespace boardsim
