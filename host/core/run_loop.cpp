/*
 * Each turn of the loop checks for a stop request or key, then does either one block-test pass or
 * one relay of extension messages, depending on TestMode. The shared blockTest state carries the
 * test's progress: a key can change its BatchLimit, and the boards' batch counts are held against
 * that limit to decide when the test ends. Teardown works from the boards' State bits and the
 * library flags, and its order matters: boards, extensions, library, then the message event and
 * queue.
 */
#include "core/run_loop.h"

#include "blocktest/block_test.h"
#include "core/board_request.h"
#include "core/callback.h"
#include "core/ext_host.h"
#include "core/host_state.h"
#include "core/module_release.h"
#include "log/log_api.h"
#include "log/log_sinks.h"
#include "platform/keyboard.h"
#include "platform/stop_request.h"

namespace {

bool KeyAvailable(HostState& host) {
    return host.keys.available ? host.keys.available() : platform::keyboard::KeyAvailable();
}
int ReadKey(HostState& host) {
    return host.keys.read ? host.keys.read() : platform::keyboard::ReadKey();
}
int WaitKey(HostState& host) {
    return host.keys.wait ? host.keys.wait() : platform::keyboard::WaitKey();
}

bool BoardsIntsInUse(HostState& host) {
    return host.blockTest.TestMode == 1 && host.BoardCount() > 0 && (host.Config(0).TestFlags & TEST_USEINTS);
}

// Sends a single request, addressed to board 0; a refusal or timeout is only logged, so the caller
// carries on either way.
void StartOrStopBoardsInts(HostState& host, bool start) {
    uint32_t code = start ? VEXOIOCTL_STARTBOARDSINTS : VEXOIOCTL_STOPBOARDSINTS;
    RequestResult r = RequestAndWait(host, 0, code, nullptr, 0, kBoardsIntsTimeoutMs, start);
    if (r.outcome == RequestOutcome::Refused)
        HOST_LOG(LOG_ERROR,
                 start ? "Can't start boards ints, returns %u (0x%04X)\n"
                       : "Can't stop boards ints, returns %u (0x%04X)\n",
                 r.returned, r.returned);
    else if (r.outcome == RequestOutcome::TimedOut)
        HOST_LOG(LOG_ERROR, start ? "Timeout of start boards ints\n" : "Timeout of stop boards ints\n");
}

// One pass over the test boards; false when the test ends (a failure, or no board active).
bool TestPass(HostState& host) {
    BlockTestState& t = host.blockTest;
    bool anyActive = false;
    for (uint32_t b = 0; b < host.BoardCount(); ++b) {
        TestBoard& tb = t.boards[b];
        if (!(host.boards[b].State & BOARD_BUFFER) || !tb.HasBuffers() || tb.Batches >= t.BatchLimit)
            continue;
        // Set before the busy check, so a board that is merely waiting still keeps the test
        // running.
        anyActive = true;
        const BoardConfig& c = host.Config(b);
        if (c.BlockTestMode == 1) {
            bool busy = false;
            if (BoardIntCheck(host, b, busy) != 0) return false;
            if (busy) continue;
        }
        if (BlockTestStep(host, b, c.StepIterations) != 0) return false;
        // The batch is reported before it is reset; Batches then counts towards the limit tested
        // above.
        if (tb.Iteration >= tb.IterationsPerBatch) {
            BlockTestReport(host, b);
            BlockTestResetBatch(host, b);
            ++tb.Batches;
        }
    }
    return anyActive;
}

}  // namespace

int RunLoop(HostState& host) {
    BlockTestState& t = host.blockTest;
    BlockTestSetup(host);
    if (BoardsIntsInUse(host)) StartOrStopBoardsInts(host, true);

    int key = 0;
    bool running = true;
    while (running) {
        LogFlushIdle();
        // A stop request leaves the same way as Escape but reads no key, so the returned key stays
        // the last one read, or 0.
        bool escape = platform::StopRequested();
        if (!escape && KeyAvailable(host)) {
            key = ReadKey(host);
            if (key == kKeyEscape) {
                escape = true;
            } else if (key >= 0 && t.TestMode != 0) {
                // A non-zero operation lifts the limit so the boards keep working. Going back to 0
                // restores the default, which ends the test in this turn if the boards have
                // already done that many batches.
                t.SelectedOperation = BlockTestKey(host, static_cast<uint32_t>(key) & 0xFF);
                t.BatchLimit = t.SelectedOperation != 0 ? 0xFFFFFFFF : kDefaultBatchLimit;
            }
        }
        if (escape) {
            DestroyExtensions(host);
            // Takes effect at the loop condition, so the pass or relay below still runs once more.
            running = false;
        }
        if (t.TestMode != 0) {
            if (!TestPass(host)) running = false;
        } else {
            RelayExtensionMessages(host);
        }
    }

    BlockTestFreeBuffers(host);
    if (BoardsIntsInUse(host)) StartOrStopBoardsInts(host, false);
    return key;
}

void Teardown(HostState& host) {
    for (uint32_t b = 0; b < host.BoardCount(); ++b) {
        BoardRuntime& rt = host.boards[b];
        if (!host.VEXOIOCtl || !host.libraryCreated) break;
        std::string name = BoardName(host, b);
        if (rt.State & BOARD_CONNECTED) {
            RequestResult r =
                RequestAndWait(host, b, VEXOIOCTL_DISCONNECT, nullptr, 0, kDisconnectTimeoutMs, false);
            // The bit is dropped only on completion; after a refusal or timeout the clear request
            // below is still tried.
            if (r.outcome == RequestOutcome::Completed)
                rt.State &= ~BOARD_CONNECTED;
            else if (r.outcome == RequestOutcome::TimedOut)
                HOST_LOG(LOG_ERROR, "Timeout of disconnect from %s\n", name.c_str());
            else if (r.outcome == RequestOutcome::Refused)
                HOST_LOG(LOG_ERROR, "Can't disconnect from %s,VEXOIOCTL_DISCONNECT return %u (0x%04X)\n",
                         name.c_str(), r.returned, r.returned);
        }
        if (rt.State & BOARD_SET) {
            RequestResult r = RequestAndWait(host, b, VEXOIOCTL_CLEAR, nullptr, 0, kClearTimeoutMs, false);
            if (r.outcome == RequestOutcome::Completed)
                rt.State &= ~(BOARD_SET | BOARD_LOADED | BOARD_BUFFER);
            else if (r.outcome == RequestOutcome::TimedOut)
                HOST_LOG(LOG_ERROR, "Timeout of clear setting of %s\n", name.c_str());
            else if (r.outcome == RequestOutcome::Refused)
                HOST_LOG(LOG_ERROR, "Can't clear setting of %s,VEXOIOCTL_CLEAR return %u (0x%04X)\n",
                         name.c_str(), r.returned, r.returned);
        }
    }

    FreeExtensions(host);

    if (host.libraryCreated && host.VEXOIOCtl) {
        VEXOResult result{};
        uint32_t written = 0;
        uint32_t r = host.VEXOIOCtl(VEXO_BOARD_LIBRARY, VEXOIOCTL_DESTROY, nullptr, 0, &result, sizeof result,
                                    &written);
        if (r != 0) {
            HOST_LOG(LOG_ERROR, "Can't destroy VEXO objects, VEXOIOCTL_DESTROY return %u (0x%04X)\n", r, r);
            LogVEXOResult(result);
        } else {
            // A successful DESTROY covers the whole board array, including bits left standing by a
            // failed disconnect or clear.
            for (BoardRuntime& rt : host.boards) rt.State = 0;
            host.libraryCreated = false;
        }
    }
    // The entry point lies inside the module, so the pointer is dropped only once the module is
    // really unloaded.
    if (host.library.IsLoaded() && FreeModuleReported(host.library)) host.VEXOIOCtl = nullptr;

    for (BoardRuntime& rt : host.boards) rt.eventCreated = false;
    // Extensions can send messages until they are gone, so the event and queue are released after
    // them.
    CloseExtensionMessageEvent(host);
    FreeExtensionQueue(host);

    LogConsoleOutput(true);
    if (host.options.global.WaitOnExit) {
        HOST_LOG(LOG_INFO, "Press any key...\n");
        // A 0 does not count as a key and the wait goes on; -1 ends it, so a run without key input
        // does not hang.
        while (WaitKey(host) == 0) {
        }
    }
}
