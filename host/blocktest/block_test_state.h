#pragma once
// Per-board and test-wide state of the block-exchange test.
#include <cstdint>
#include <memory>

#include "common/vexo_ioctl.h"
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
    // A request of this board was given up (timed out or stopped) while the library may still
    // write into its buffers; they are then kept until the host's state goes away.
    bool RequestAbandoned = false;

    bool HasBuffers() const { return ReadBuffer && PatternBuffer; }
};

constexpr uint32_t kDefaultBatchLimit = 1000000;
// Bytes of a board's exchange buffer read back to check its answers.
constexpr uint32_t kAnswerBufferSize = 32768;

// Millisecond clock of the operation timings (the platform tick counter unless a test sets one).
using BlockTestTick = uint32_t (*)();

struct BlockTestState {
    TestBoard boards[kMaxBoards];
    uint32_t TestMode = 0;           // smallest non-zero BlockTestMode taking part; 0: no test
    uint32_t SelectedOperation = 0;  // 0, or the one operation chosen by key
    uint32_t BatchLimit = kDefaultBatchLimit;

    // Belong to the request in progress: the record of a driver-side step and the buffer the
    // board's answers are read into. Allocated on first use.
    std::unique_ptr<VEXOTestRequest> TestRequest;
    std::unique_ptr<uint8_t[]> AnswerBuffer;  // kAnswerBufferSize bytes

    BlockTestTick tick = nullptr;
};
