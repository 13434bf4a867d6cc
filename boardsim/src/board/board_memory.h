#pragma once
// The memory of one board that the host can reach: 256 KiB of L2 from address 0 (reachable
// also while the processor is held in reset) and the exchange buffer of the bench. A stuck bit
// of the bench reads as its level whatever was written.
#include <cstdint>
#include <optional>
#include <vector>

#include "bench/bench.h"

namespace boardsim {

enum class MemoryRegion { None, L2, Buffer };

// The byte of a stuck bit inside an area: its offset from the area's start and how it reads.
struct StuckByte {
    uint32_t offset = 0;
    uint8_t value = 0;
};

class BoardMemory {
  public:
    BoardMemory(uint32_t bufferAddr, uint32_t bufferSize);

    uint32_t BufferAddr() const { return bufferAddr_; }
    uint32_t BufferSize() const { return static_cast<uint32_t>(buffer_.size()); }

    // Where [address, address + size) lies, when wholly in L2 or wholly in the exchange buffer.
    MemoryRegion RegionOf(uint32_t address, uint32_t size) const;
    bool Contains(uint32_t address, uint32_t size) const {
        return RegionOf(address, size) != MemoryRegion::None;
    }
    // False (nothing changed) for a range outside the memory.
    bool Write(uint32_t address, const uint8_t* bytes, uint32_t size);
    bool Read(uint32_t address, uint8_t* bytes, uint32_t size) const;
    // The bytes of [address, address + size) as they are stored, without the stuck bit (see
    // StuckIn); null for a range outside the memory.
    const uint8_t* Stored(uint32_t address, uint32_t size) const { return Locate(address, size); }
    // The byte of the stuck bit when it lies in [address, address + size), as Read shows it.
    std::optional<StuckByte> StuckIn(uint32_t address, uint32_t size) const;
    void Fill(uint8_t value);

    void SetStuckBit(const StuckBit& bit) { stuck_ = bit; }

  private:
    uint8_t* Locate(uint32_t address, uint32_t size);
    const uint8_t* Locate(uint32_t address, uint32_t size) const;

    uint32_t bufferAddr_;
    std::vector<uint8_t> l2_;
    std::vector<uint8_t> buffer_;
    std::optional<StuckBit> stuck_;
};

}  // namespace boardsim
