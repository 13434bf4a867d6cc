#pragma once
// The firmware of a simulated board is a set of modules, one per module number of the board
// address (bits 16..21 of the destination of a message sent to the board). Each module reacts
// to the link to the host opening and closing, to messages for it, to the host-to-CPU interrupt
// and to its own deadlines. New modules (the block test 0x11, the TIRM mezzanines 0x14) are
// added to the registry in builtin_modules.cpp and touch nothing else.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench.h"
#include "board/board_memory.h"

namespace boardsim {

class MezRomStore;

using SimClock = std::chrono::steady_clock;
using SimTime = SimClock::time_point;

// What runs on the board: where it came from and how it was started.
struct ProgramInfo {
    std::string name;
    uint32_t cpuType = 1;
    uint32_t entryPoint = 0;
    uint32_t loadFlags = 0;
    std::string origin;  // "out file", "image", "flash", "network"
};

// The board as its firmware sees it. Everything runs on the board's own thread.
class FirmwareContext {
  public:
    virtual ~FirmwareContext() = default;

    virtual uint32_t BoardIndex() const = 0;
    virtual uint32_t Core() const = 0;
    virtual SimTime BootTime() const = 0;
    virtual const ProgramInfo& Program() const = 0;
    virtual const BoardBehaviour& Behaviour() const = 0;
    virtual uint32_t HeartbeatMs() const = 0;
    // Null for a network board.
    virtual BoardMemory* Memory() = 0;
    // Hands a message to the host through the receive fifo; false when it was dropped.
    virtual bool Send(std::vector<uint8_t> message) = 0;
    // Clears the host-to-CPU interrupt: the host no longer sees it pending.
    virtual void ClearHostInterrupt() = 0;
    // The bench's fault of this board for code when it applies now (counted), else null.
    virtual const FaultSpec* TakeFault(uint32_t code) = 0;
    // The bench's TIRM mezzanines, and the ROM records of their channels (shared by the boards).
    virtual const TirmBench& Tirm() const = 0;
    virtual MezRomStore& TirmRoms() = 0;

    // The board's clock at t, in eighths of a millisecond since boot.
    uint32_t Clock8(SimTime t) const;
    // Sends a debug text stamped with the board's clock at `when`.
    bool Text(SimTime when, uint8_t level, uint32_t context, std::string_view file, uint16_t line,
              std::string_view text);
};

class FirmwareModule {
  public:
    virtual ~FirmwareModule() = default;

    virtual uint32_t ModuleId() const = 0;
    // The link to the host opened (CONNECT, or a reconnect); first is true once per boot.
    virtual void OnLinkUp(FirmwareContext&, SimTime, bool /*first*/) {}
    // The link closed: no more output until it opens again.
    virtual void OnLinkDown(FirmwareContext&) {}
    // A message for this module; size >= 12 and the length field matches.
    virtual void OnMessage(FirmwareContext&, SimTime, const uint8_t* /*message*/, size_t /*size*/) {}
    // The host raised the host-to-CPU interrupt (also while the link is closed: the block test
    // never connects).
    virtual void OnHostInterrupt(FirmwareContext&, SimTime) {}
    // Deadlines run whether the link is open or not; a module that speaks only on the link
    // keeps none while it is closed.
    virtual std::optional<SimTime> NextDeadline() const { return std::nullopt; }
    // Called when NextDeadline has passed.
    virtual void OnDeadline(FirmwareContext&, SimTime) {}
};

class ModuleRegistry {
  public:
    using Factory = std::function<std::unique_ptr<FirmwareModule>()>;

    void Add(uint32_t module, Factory factory);
    bool Has(uint32_t module) const;
    std::vector<std::unique_ptr<FirmwareModule>> CreateAll() const;

  private:
    std::vector<std::pair<uint32_t, Factory>> factories_;
};

// The modules every simulated board runs.
const ModuleRegistry& BuiltinModules();

}  // namespace boardsim
