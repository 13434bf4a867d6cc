#pragma once
// The one pattern of every board request: call the library; if it accepted the request, note
// the code in ExpectedCode and wait for the board's CompleteEvent.
#include <cstdint>

#include "platform/event.h"

struct HostState;

// Fixed waits, in milliseconds.
constexpr uint32_t kAttachTimeoutMs = 1000;
constexpr uint32_t kNumberTimeoutMs = 2000;
constexpr uint32_t kLoadTimeoutMs = 20000;
constexpr uint32_t kConnectPciTimeoutMs = 1000;
constexpr uint32_t kConnectNetTimeoutMs = 30000;
constexpr uint32_t kBufferTimeoutMs = 1000;
constexpr uint32_t kResetTimeoutMs = 1000;
constexpr uint32_t kDisconnectTimeoutMs = 1000;
constexpr uint32_t kClearTimeoutMs = 1000;
constexpr uint32_t kBoardsIntsTimeoutMs = 3000;

enum class RequestOutcome {
    Refused,    // VEXOIOCtl returned non-zero (see RequestResult::returned)
    TimedOut,   // no result within the time
    Completed,  // the result was recorded; LastError tells success
    Stopped,    // a stop was requested while waiting
};

struct RequestResult {
    RequestOutcome outcome;
    uint32_t returned;  // the value VEXOIOCtl returned
};

// Requests and waits. With interruptible false a stop request does not cut the wait short
// (the teardown finishes its waits so that boards are left in order).
RequestResult RequestAndWait(HostState& host, uint32_t board, uint32_t code, void* in, uint32_t inSize,
                             uint32_t timeoutMs, bool interruptible = true);

// Waits for a board's CompleteEvent through the host's wait function.
platform::WaitResult WaitForCompletion(HostState& host, uint32_t board, uint32_t timeoutMs,
                                       bool interruptible);
