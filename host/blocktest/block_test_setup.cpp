// Set-up of the test boards, the start lines, and the release of the buffers afterwards.
#include <ctime>
#include <new>

#include "blocktest/block_test.h"
#include "blocktest/block_test_file.h"
#include "blocktest/test_pattern.h"
#include "core/host_state.h"
#include "log/log_api.h"

namespace {

const char* ModeText(uint32_t mode) {
    switch (mode) {
        case 1:
            return "Processor running, test buffer";
        case 2:
            return "Processor in reset, test all L2";
        default:
            return "???";
    }
}

const char* ExecutorText(uint32_t testFlags) {
    switch (testFlags & TEST_EXECUTOR_MASK) {
        case TEST_BYDRIVER:
            return "by driver";
        case TEST_BYDLL:
            return "by DLL";
        case TEST_BYAPPL:
            return "by application";
        default:
            return "by ???";
    }
}

void WriteStartLine(uint32_t b, const BoardConfig& c) {
    std::string when = FormatStartTime(std::time(nullptr));
    char text[512];
    std::snprintf(text, sizeof text,
                  "BlockTest board %u (%s) %s started at %s (BufSize=%u,MesSize=%u,TMSAddr=0x%X)\n", b,
                  ModeText(c.BlockTestMode), ExecutorText(c.TestFlags), when.c_str(), c.BufSize, c.MesSize,
                  c.TMSAddr);
    LogString(LOG_INFO, __LINE__, kHostLogFile, text);
    BlockTestFile file;
    file.Write(text);
}

// Both buffers of a board, or none.
bool AllocateBuffers(TestBoard& tb, uint32_t size) {
    tb.ReadBuffer.reset(new (std::nothrow) uint8_t[size]());
    tb.PatternBuffer.reset(new (std::nothrow) uint8_t[size]());
    if (tb.HasBuffers()) return true;
    tb.ReadBuffer.reset();
    tb.PatternBuffer.reset();
    return false;
}

}  // namespace

void BlockTestSetup(HostState& host) {
    BlockTestState& t = host.blockTest;
    for (TestBoard& tb : t.boards) tb = TestBoard{};
    t.TestMode = 0;

    uint32_t testSize = host.options.global.TestSize;
    for (uint32_t b = 0; b < host.BoardCount(); ++b) {
        BoardConfig& c = host.options.boards[b];
        if (c.BlockTestMode == 0 || !(host.boards[b].State & BOARD_BUFFER)) continue;
        // The driver-side request carries at most this much data; a whole board buffer that
        // is larger is tested in its first part.
        if (c.BufSize > VEXOTEST_MAX_BUFFER) c.BufSize = VEXOTEST_MAX_BUFFER;
        TestBoard& tb = t.boards[b];
        if (c.BufSize < 4) {
            HOST_LOG(LOG_ERROR, "BlockTest board %u skipped: BufSize=%u is too small\n", b, c.BufSize);
            continue;
        }
        // A board whose buffers cannot be had takes no part; no start line is written for it.
        if (!AllocateBuffers(tb, c.BufSize)) continue;
        tb.IterationsPerBatch = testSize / c.BufSize;
        BuildTestPattern(tb.PatternBuffer.get(), c.BufSize, c.MesSize, b);
        if (t.TestMode == 0 || t.TestMode > c.BlockTestMode) t.TestMode = c.BlockTestMode;
        WriteStartLine(b, c);
    }
}

void BlockTestFreeBuffers(HostState& host) {
    BlockTestState& t = host.blockTest;
    bool anyAbandoned = false;
    for (TestBoard& tb : t.boards) {
        // The library may still write into the buffers of a request that was given up; they
        // go with the host's state, after the library has been destroyed.
        if (tb.RequestAbandoned) {
            anyAbandoned = true;
            continue;
        }
        tb.ReadBuffer.reset();
        tb.PatternBuffer.reset();
    }
    if (!anyAbandoned) {
        t.TestRequest.reset();
        t.AnswerBuffer.reset();
    }
}
