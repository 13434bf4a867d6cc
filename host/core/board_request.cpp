#include "core/board_request.h"

#include "core/host_state.h"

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
    switch (WaitForCompletion(host, board, timeoutMs, interruptible)) {
        case platform::WaitResult::Signalled:
            return {RequestOutcome::Completed, 0};
        case platform::WaitResult::Stopped:
            return {RequestOutcome::Stopped, 0};
        default:
            return {RequestOutcome::TimedOut, 0};
    }
}
