#pragma once
// Everything the host keeps while it runs: the options, the boards' run-time records, the
// bound library, the extension host and the test-wide block-test values. There is one
// instance per run; the library callback reaches it through ActiveHost().
#include <atomic>
#include <cstdint>
#include <mutex>

#include "blocktest/block_test_state.h"
#include "common/vexo_ioctl.h"
#include "core/board_runtime.h"
#include "core/ext_host.h"
#include "options/board_config.h"
#include "platform/event.h"
#include "platform/module.h"

// How the host waits for a board's CompleteEvent. Tests replace it to shorten long waits.
using CompletionWait = platform::WaitResult (*)(platform::AutoResetEvent& event, uint32_t timeoutMs);

// Where the run loop and the exit prompt get their keys. Tests replace it.
struct KeySource {
    bool (*available)() = nullptr;  // a key can be read now
    int (*read)() = nullptr;        // the key, or -1
    int (*wait)() = nullptr;        // blocks until a key (or -1 when no key can come)
};

struct HostState {
    ParsedOptions options;
    BoardRuntime boards[kMaxBoards];
    PciBoardList pciList{};

    platform::Module library;
    PFN_VEXOIOCtl VEXOIOCtl = nullptr;
    bool libraryCreated = false;

    // Result words shared by all boards (one request outstanding at a time).
    std::atomic<uint32_t> BlockResultWord{0};
    std::atomic<uint32_t> RxOverflowMask{0};
    std::mutex rxFifoSwitch;  // RxOverflowMask and the console switch change together under it

    ExtensionHost ext;
    BlockTestState blockTest;

    CompletionWait wait = nullptr;  // null: interruptible wait that honours a stop request
    KeySource keys;                 // unset members: the platform keyboard

    const BoardConfig& Config(uint32_t b) const { return options.boards[b]; }
    uint32_t BoardCount() const { return options.boardCount; }
};

// The host the library callback and the extensions' host functions work on.
HostState* ActiveHost();
void SetActiveHost(HostState* host);
