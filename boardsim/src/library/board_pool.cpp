/*
 * Records which board number holds each PCI board and network address, with one mutex over the
 * claims. Claiming a PCI board copies out the state it was left in, and releasing it stores the
 * state for the next holder. Boards with an image in flash start out as running since power-on.
 */
#include "library/board_pool.h"

namespace boardsim {

namespace {
constexpr uint16_t kDefaultPort = 22222;
}  // namespace

BoardPool::BoardPool(const Bench& bench, SimTime powerOn) : powerOn_(powerOn), tirmRoms_(bench.tirm.romFile) {
    for (size_t i = 0; i < bench.pci.size() && i < VEXO_MAX_BOARDS; ++i) {
        if (!bench.pci[i].flashHoldsImage) continue;
        PciBoardState& s = pci_[i];
        s.running = true;
        s.program = {"flashboot", bench.pci[i].cpuType, 0x00000400, 0x80000000u, "flash"};
        s.bootTime = powerOn;
    }
}

bool BoardPool::ClaimPci(uint32_t index, uint32_t board, PciBoardState& state) {
    std::lock_guard<std::mutex> g(m_);
    // An owned board is refused even to the number that already holds it.
    if (index >= VEXO_MAX_BOARDS || pciOwner_[index]) return false;
    pciOwner_[index] = board;
    state = pci_[index];
    return true;
}

void BoardPool::ReleasePci(uint32_t index, const PciBoardState& state) {
    std::lock_guard<std::mutex> g(m_);
    if (index >= VEXO_MAX_BOARDS) return;
    pciOwner_[index].reset();
    pci_[index] = state;
}

uint64_t BoardPool::Key(const NetAddress& a) {
    // Port 0 counts as the default, so an address given with port 22222 or with none yields the
    // same key.
    return (static_cast<uint64_t>(a.ip) << 16) | (a.port ? a.port : kDefaultPort);
}

bool BoardPool::ClaimNet(const NetAddress& address, uint32_t board) {
    std::lock_guard<std::mutex> g(m_);
    return netOwner_.emplace(Key(address), board).second;
}

void BoardPool::ReleaseNet(const NetAddress& address) {
    std::lock_guard<std::mutex> g(m_);
    netOwner_.erase(Key(address));
}

}  // namespace boardsim
