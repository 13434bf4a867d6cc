#pragma once
// The simulated bench: the PCI boards in the slots, the network addresses that answer, the
// timing of the library and what each board (the host's board number 0..15) does beyond the
// normal: injected faults, extra messages, link loss, floods. docs/simulator.md lists the keys.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/net_address.h"
#include "common/vexo_ioctl.h"
#include "faults/fault.h"
#include "tirm/tirm_bench.h"

namespace boardsim {

constexpr uint32_t kL2Size = 0x40000;  // 256 KiB of L2 from board address 0

struct PciBoardSpec {
    PciBoardInfo info{};
    uint32_t cpuType = 1;
    uint32_t number = 0;  // manufacturer number
    uint32_t bufferAddr = 0;
    uint32_t bufferSize = 0;
    bool flashHoldsImage = false;
};

// A bit of the board's memory that reads as a fixed level whatever was written.
struct StuckBit {
    uint32_t address = 0;  // board address of the byte
    uint32_t bit = 0;      // 0..7
    uint32_t level = 0;    // 0 or 1
};

// What the board attached as the host's board b does beyond the normal.
struct BoardBehaviour {
    std::optional<uint32_t> latencyMs;
    std::map<uint32_t, uint32_t> latencyByCode;
    std::optional<uint32_t> heartbeatMs;
    std::map<uint32_t, FaultSpec> faults;
    uint32_t core = 0;
    uint32_t otherMessages = 0;  // non-debug messages sent after connect
    uint32_t otherPeriodMs = 100;
    uint32_t otherBytes = 24;
    uint32_t linkLossAfterMs = 0;  // 0: the link holds
    uint32_t reconnectAfterMs = 50;
    uint32_t floodCount = 0;  // debug texts sent after the boot sequence
    uint32_t floodBurst = 10;
    uint32_t floodPeriodMs = 1;
    uint32_t floodTextBytes = 40;
    // Block test: time from the host-to-CPU interrupt until the firmware has answered and
    // cleared it; a debug text with every n-th answer (0: none); a stuck bit of the memory.
    uint32_t hostIntServiceMs = 1;
    uint32_t answerTextPeriod = 0;
    std::optional<StuckBit> stuckBit;
};

struct Bench {
    std::string source = "default bench";  // file it came from
    uint32_t latencyMs = 2;
    std::map<uint32_t, uint32_t> latencyByCode;
    uint32_t heartbeatMs = 1000;
    uint32_t netNoAnswerMs = 20;
    uint32_t waitRestartMs = 50;
    uint32_t rxFifoHigh = 65536;
    uint32_t rxFifoLow = 16384;
    uint32_t rxFifoSize = 1048576;
    uint32_t maxMessageToBoard = 4096;
    uint32_t txQueue = 64;
    bool deliveryPerBoard = false;  // each board's messages and fifo events on a thread of its own
    std::map<uint32_t, FaultSpec> libraryFaults;
    std::vector<PciBoardSpec> pci;
    std::vector<NetAddress> net;
    BoardBehaviour boards[VEXO_MAX_BOARDS];
    TirmBench tirm;  // the TIRM mezzanines ([Tirm], [Tirm0] .. [Tirm15])

    uint32_t LatencyOf(uint32_t board, uint32_t code) const;
    uint32_t HeartbeatOf(uint32_t board) const;
};

// The bench without a file: two PCI boards (types 0x1111 and 0x1114), "10.0.0.100" and the
// TIRM mezzanines of DefaultTirmBench.
Bench DefaultBench();
// The default PCI board of slot i (0..15).
PciBoardSpec DefaultPciBoard(uint32_t i);

// Reads the bench file: the default bench, changed by what the file says. False with a text
// that names the file, the line and position, and the problem.
bool LoadBench(const std::string& path, Bench& bench, std::string& error);
// The same for a text (path only names it in errors).
bool ParseBench(const std::string& text, const std::string& path, Bench& bench, std::string& error);

}  // namespace boardsim
