#pragma once
// Per-board and test-wide state of the block-exchange test.
#include <cstdint>
#include <memory>

#include "options/board_config.h"

// Statistics slots, slot = operation code - VEXOIOCTL_READBLOCK.
enum BlockSlot : uint32_t { SLOT_READ = 0, SLOT_WRITE, SLOT_COMPARE, SLOT_SET, SLOT_XOR, kBlockSlots };

struct BlockStats {
    uint32_t PerformSum = 0;
    uint32_t PerformMin = 0xFFFFFFFF;
    uint32_t PerformMax = 0;
    uint32_t TimeSum = 0;  // milliseconds
    uint32_t Errors = 0;
};

struct TestBoard {
    std::unique_ptr<uint8_t[]> ReadBuffer;     // BufSize bytes
    std::unique_ptr<uint8_t[]> PatternBuffer;  // BufSize bytes
    uint32_t IterationsPerBatch = 0;
    uint32_t Iteration = 0;
    uint32_t Batches = 0;
    BlockStats Stats[kBlockSlots];

    bool HasBuffers() const { return ReadBuffer && PatternBuffer; }
};

constexpr uint32_t kDefaultBatchLimit = 1000000;

struct BlockTestState {
    TestBoard boards[kMaxBoards];
    uint32_t TestMode = 0;           // smallest non-zero BlockTestMode taking part; 0: no test
    uint32_t SelectedOperation = 0;  // 0, or the one operation chosen by key
    uint32_t BatchLimit = kDefaultBatchLimit;
};
