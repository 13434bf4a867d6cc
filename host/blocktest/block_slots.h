#pragma once
// Statistics slots of the block operations and their names.
#include <cstdint>

#include "blocktest/block_test_state.h"
#include "common/vexo_ioctl.h"

inline constexpr const char* kSlotNames[kBlockSlots] = {"READ", "WRITE", "COMPARE", "SET", "XOR"};

constexpr bool IsBlockOperation(uint32_t code) {
    return code >= VEXOIOCTL_READBLOCK && code <= VEXOIOCTL_XORBLOCK;
}
constexpr uint32_t SlotOf(uint32_t operation) {
    return operation - VEXOIOCTL_READBLOCK;
}
