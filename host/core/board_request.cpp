#include "core/board_request.h"

#include "core/host_state.h"
#include "platform/tick.h"

platform::WaitResult WaitForCompletion(HostState& host, uint32_t board, uint32_t timeoutMs,
                                       bool interruptible) {
    platform::AutoResetEvent& event = host.boards[board].CompleteEvent;
    if (host.wait) {
        platform::WaitResult r = host.wait(event, timeoutMs);
        if (r == platform::WaitResult::Stopped && !interruptible) return event.Wait(timeoutMs);
        return r;
    }
    return interruptible ? event.WaitOrStop(timeoutMs) : event.Wait(timeoutMs);
}

RequestResult RequestAndWait(HostState& host, uint32_t board, uint32_t code, void* in, uint32_t inSize,
                             uint32_t timeoutMs, bool interruptible) {
    // ExpectedCode is set before the call: the library may complete the request before the call
    // returns, and that result is the awaited one (an awaited connect, disconnect or reset must
    // not be reported as one that came unasked). A refused request never completes.
    std::atomic<uint32_t>& expected = host.boards[board].ExpectedCode;
    uint32_t previous = expected.exchange(code);
    uint32_t r = host.VEXOIOCtl(board, code, in, inSize, nullptr, 0, nullptr);
    if (r != 0) {
        expected.compare_exchange_strong(code, previous);
        return {RequestOutcome::Refused, r};
    }
    // A result that arrives after its own wait timed out leaves the event signalled. That signal
    // does not complete this request: the wait goes on for the rest of its time until the
    // callback has matched the awaited code.
    uint32_t start = platform::TickCount();
    uint32_t left = timeoutMs;
    for (;;) {
        switch (WaitForCompletion(host, board, left, interruptible)) {
            case platform::WaitResult::Signalled:
                if (expected.load() == kNoExpectedCode) return {RequestOutcome::Completed, 0};
                break;
            case platform::WaitResult::Stopped:
                return {RequestOutcome::Stopped, 0};
            default:
                return {RequestOutcome::TimedOut, 0};
        }
        uint32_t elapsed = platform::TickCount() - start;
        if (elapsed >= timeoutMs) return {RequestOutcome::TimedOut, 0};
        left = timeoutMs - elapsed;
    }
}
