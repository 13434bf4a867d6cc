#pragma once
// The physical boards of the bench, shared by the host's board numbers: which PCI board or
// network address is attached to which board number, what a PCI board runs while no board
// number holds it (a board whose flash holds an image boots from it at power-on), and whether
// the boards' interrupts are started (STARTBOARDSINTS / STOPBOARDSINTS, for all boards), and
// the calibration ROM records of the TIRM channels on the boards.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "bench/bench.h"
#include "firmware/firmware_module.h"
#include "tirm/mezrom_store.h"

namespace boardsim {

struct PciBoardState {
    bool running = false;
    ProgramInfo program;
    SimTime bootTime{};
};

class BoardPool {
  public:
    BoardPool(const Bench& bench, SimTime powerOn);

    SimTime PowerOn() const { return powerOn_; }
    // False when another board number holds it.
    bool ClaimPci(uint32_t index, uint32_t board, PciBoardState& state);
    void ReleasePci(uint32_t index, const PciBoardState& state);
    bool ClaimNet(const NetAddress& address, uint32_t board);
    void ReleaseNet(const NetAddress& address);

    void SetBoardInts(bool started) { boardInts_ = started; }
    bool BoardInts() const { return boardInts_.load(); }

    MezRomStore& TirmRoms() { return tirmRoms_; }

  private:
    static uint64_t Key(const NetAddress& a);

    std::mutex m_;
    SimTime powerOn_;
    std::optional<uint32_t> pciOwner_[VEXO_MAX_BOARDS];
    PciBoardState pci_[VEXO_MAX_BOARDS];
    std::map<uint64_t, uint32_t> netOwner_;
    std::atomic<bool> boardInts_{false};
    MezRomStore tirmRoms_;
};

}  // namespace boardsim
