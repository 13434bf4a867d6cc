#pragma once
// One board's run-time record beside its BoardConfig. The main thread reads the fields the
// library callback writes only after its wait on CompleteEvent has completed; they are atomic
// so that a late result (of a request whose wait timed out) is still a well-defined write.
#include <atomic>
#include <cstdint>

#include "platform/event.h"

constexpr uint32_t BOARD_SET = 1;     // attached by PCI index or network address
constexpr uint32_t BOARD_LOADED = 2;  // loaded, or load skipped
constexpr uint32_t BOARD_CONNECTED = 4;
constexpr uint32_t BOARD_BUFFER = 8;  // test buffer known

constexpr uint32_t kNoExpectedCode = 256;        // the matching result has arrived
constexpr uint32_t kUnknownResult = 0x7FFFFFFF;  // LastError of a result too short for a VEXOResult

// ExpectedCode and LastError come first, in one cache line with the event's flag: the main
// thread that sees the flag finds what it reads next already there, one transfer between the
// cores instead of two.
struct alignas(64) BoardRuntime {
    std::atomic<uint32_t> ExpectedCode{0};
    std::atomic<uint32_t> LastError{0};
    platform::AutoResetEvent CompleteEvent;
    std::atomic<bool> eventCreated{false};
    uint32_t State = 0;  // main thread only
    std::atomic<uint32_t> BufferAddr{0};
    std::atomic<uint32_t> BufferSize{0};
    std::atomic<uint32_t> ManufacturerNumber{0};
    std::atomic<uint32_t> XorResult{0};

    void Reset() {
        CompleteEvent.Reset();
        eventCreated = false;
        ExpectedCode = 0;
        LastError = 0;
        State = 0;
        BufferAddr = 0;
        BufferSize = 0;
        ManufacturerNumber = 0;
        XorResult = 0;
    }
};
