/*
 * Backs a board's memory with two byte vectors, and sends each bounds check and access through one
 * classification of address ranges. RegionOf decides where a range lies, Locate turns that into a
 * pointer, and Write and Read copy through it. The stuck bit is laid over the copy that Read hands
 * out, so the stored bytes stay as written.
 */
#include "board/board_memory.h"

#include <algorithm>
#include <cstring>

namespace boardsim {

BoardMemory::BoardMemory(uint32_t bufferAddr, uint32_t bufferSize)
    : bufferAddr_(bufferAddr), l2_(kL2Size, 0), buffer_(bufferSize, 0) {}

MemoryRegion BoardMemory::RegionOf(uint32_t address, uint32_t size) const {
    // Summed in 64 bits: address 0xFFFFFFFF with size 2 would wrap to 1 in 32 bits and pass as L2.
    uint64_t end = static_cast<uint64_t>(address) + size;
    if (end <= l2_.size()) return MemoryRegion::L2;
    if (address >= bufferAddr_ && end <= static_cast<uint64_t>(bufferAddr_) + buffer_.size())
        return MemoryRegion::Buffer;
    return MemoryRegion::None;
}

const uint8_t* BoardMemory::Locate(uint32_t address, uint32_t size) const {
    switch (RegionOf(address, size)) {
        case MemoryRegion::L2:
            return l2_.data() + address;
        case MemoryRegion::Buffer:
            return buffer_.data() + (address - bufferAddr_);
        case MemoryRegion::None:
            break;
    }
    return nullptr;
}

uint8_t* BoardMemory::Locate(uint32_t address, uint32_t size) {
    return const_cast<uint8_t*>(static_cast<const BoardMemory*>(this)->Locate(address, size));
}

bool BoardMemory::Write(uint32_t address, const uint8_t* bytes, uint32_t size) {
    uint8_t* p = Locate(address, size);
    if (!p) return false;
    // An empty range may come with a null pointer, which memcpy does not allow even for zero
    // bytes.
    if (size) std::memcpy(p, bytes, size);
    return true;
}

bool BoardMemory::Read(uint32_t address, uint8_t* bytes, uint32_t size) const {
    const uint8_t* p = Locate(address, size);
    if (!p) return false;
    if (size) std::memcpy(bytes, p, size);
    if (std::optional<StuckByte> stuck = StuckIn(address, size)) bytes[stuck->offset] = stuck->value;
    return true;
}

std::optional<StuckByte> BoardMemory::StuckIn(uint32_t address, uint32_t size) const {
    // The order of the tests matters: the subtraction cannot wrap once the address is known to be
    // at or past the start. A size of 0 matches nothing.
    if (!stuck_ || stuck_->address < address || stuck_->address - address >= size) return std::nullopt;
    const uint8_t* p = Locate(stuck_->address, 1);
    if (!p) return std::nullopt;
    uint8_t mask = static_cast<uint8_t>(1u << stuck_->bit);
    // With bit 3, a stored 0x00 reads 0x08 at level 1, and a stored 0xFF reads 0xF7 at level 0.
    uint8_t value = stuck_->level ? static_cast<uint8_t>(*p | mask) : static_cast<uint8_t>(*p & ~mask);
    return StuckByte{stuck_->address - address, value};
}

void BoardMemory::Fill(uint8_t value) {
    std::fill(l2_.begin(), l2_.end(), value);
    std::fill(buffer_.begin(), buffer_.end(), value);
}

}  // namespace boardsim
