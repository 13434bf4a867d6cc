// One test step of a board: the host-run cycles or one library request, then (with the
// processor running) the host-to-CPU interrupt that hands the test messages to the board.
#include "blocktest/block_operation.h"
#include "blocktest/block_test.h"
#include "blocktest/driver_step.h"
#include "blocktest/test_pattern.h"
#include "core/board_request.h"
#include "core/host_state.h"
#include "log/log_api.h"

namespace {

// Requests the interrupt and waits for its result. A stop returns 1 like a failure but writes no
// line, so the caller ends the step without an error in the log.
int RaiseHostToCpuInt(HostState& host, uint32_t b) {
    RequestResult r = RequestAndWait(host, b, VEXOIOCTL_SETHOSTTOCPUINT, nullptr, 0, kHostToCpuIntTimeoutMs);
    switch (r.outcome) {
        case RequestOutcome::Completed:
            return 0;
        case RequestOutcome::Refused:
            HOST_LOG(LOG_ERROR, "Can't set int to board %u, returns %u (0x%04X)\n", b, r.returned,
                     r.returned);
            return 1;
        case RequestOutcome::TimedOut:
            HOST_LOG(LOG_ERROR, "Timeout of set int to board %u\n", b);
            return 1;
        case RequestOutcome::Stopped:
            return 1;
    }
    return 1;
}

}  // namespace

int BlockTestStep(HostState& host, uint32_t b, uint32_t n) {
    const BoardConfig& c = host.Config(b);
    TestBoard& tb = host.blockTest.boards[b];
    if (!tb.HasBuffers()) return 0;
    // Depends on Iteration, which grows from step to step, so the words are rebuilt before the
    // step that sends them.
    if (c.BlockTestMode == 2) FillL2Pattern(tb.PatternBuffer.get(), c.BufSize, tb.Iteration);

    int result = 0;
    if ((c.TestFlags & TEST_EXECUTOR_MASK) == TEST_BYAPPL) {
        // The first failing cycle ends the loop; the remaining cycles of this step are not run.
        for (uint32_t i = 0; i < n && result == 0; ++i) result = BlockTestCycle(host, b);
    } else {
        result = RunDriverStep(host, b, n);
    }
    // Mode 2 raises no interrupt. In the other modes it follows a successful step, so the board is
    // not told to look at data that failed to arrive.
    if (c.BlockTestMode < 2 && result == 0) result = RaiseHostToCpuInt(host, b);
    return result;
}
