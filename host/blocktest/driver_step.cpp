/*
 * Packs a whole test step into one request record, lets the library run its n iterations, and
 * turns the record it filled in into statistics and error lines. RunDriverStep fills the record
 * from the board's configuration and PatternBuffer, which must exist by then, and waits. After a
 * completed request TakeDriverStepResults adds the figures, reports the errors, lists differing
 * data where it belongs to the failure, and last of all advances the board's Iteration. The record
 * lives in the host's state and is reused by the next step.
 */
#include "blocktest/driver_step.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "blocktest/block_test_file.h"
#include "common/board_message.h"
#include "core/board_request.h"
#include "core/host_state.h"
#include "log/log_api.h"

namespace {

constexpr uint32_t kWriteReadWord = 0xFEFF0100;

// Driver operation codes 0..5: name in the lines, slot of the figures, slot of the errors.
struct DriverOperation {
    const char* name;
    // Statistics slot in which an error of this operation is counted.
    uint32_t errorSlot;
};
// Indexed by driver code, whose order differs from the slots: code 1 is the write and code 2 the
// read, while SLOT_READ is 0 and SLOT_WRITE is 1.
constexpr DriverOperation kDriverOperations[VEXOTEST_OPS] = {
    {"???", SLOT_READ},       {"WriteBlock", SLOT_WRITE},
    {"ReadBlock", SLOT_READ}, {"CompareBlock", SLOT_COMPARE},
    {"SetBlock", SLOT_SET},   {"XorBlock", SLOT_XOR},
};
// Driver code whose figures feed each statistics slot.
constexpr uint32_t kFiguresOfSlot[kBlockSlots] = {2, 1, 3, 4, 5};

constexpr uint32_t kDriverReadBlock = 2;
constexpr uint32_t kDriverCompareBlock = 3;

const DriverOperation& OperationOf(uint32_t code) {
    return kDriverOperations[code < VEXOTEST_OPS ? code : 0];
}

void TakeFigures(TestBoard& tb, uint32_t n, const VEXOTestRequest& record) {
    for (uint32_t s = 0; s < kBlockSlots; ++s) {
        uint32_t code = kFiguresOfSlot[s];
        BlockStats& st = tb.Stats[s];
        // The record gives an average per iteration; times n it weighs the step by its length. An
        // average of 250 over 100 iterations adds 25000 to PerformSum and 25 to TimeSum.
        uint32_t total = record.performAvr[code] * n;
        st.PerformSum += total;
        st.TimeSum += total / 1000;
        st.PerformMin = std::min(st.PerformMin, record.performMin[code]);
        st.PerformMax = std::max(st.PerformMax, record.performMax[code]);
    }
}

void ListDataWords(BlockTestFile& file, const VEXOTestRequest& record, uint32_t bufSize) {
    // The record's data arrays hold VEXOTEST_MAX_BUFFER bytes, so a larger BufSize is cut here
    // too.
    uint32_t words = std::min(bufSize, VEXOTEST_MAX_BUFFER) / 4;
    uint32_t listed = 0;
    for (uint32_t i = 0; i < words; ++i) {
        uint32_t w = ReadU32(record.writeData + 4 * i);
        uint32_t r = ReadU32(record.readData + 4 * i);
        if (w == r) continue;
        // Reached at the 33rd difference: 32 are listed and one closing line stands for the rest.
        if (listed == kMaxListedWords) {
            HOST_LOG(LOG_ERROR, "... and others\n");
            file.Write("ERROR: ... and others\r\n");
            return;
        }
        // The first column is the word index, not a byte offset: 0x00000003 is the word at byte
        // 12.
        HOST_LOG(LOG_ERROR, "0x%08X : W 0x%08X != R 0x%08X\n", i, w, r);
        file.Print("ERROR: 0x%08X : W 0x%08X != R 0x%08X\r\n", i, w, r);
        ++listed;
    }
}

}  // namespace

void TakeDriverStepResults(HostState& host, uint32_t b, uint32_t n, const VEXOTestRequest& record) {
    const BoardConfig& c = host.Config(b);
    TestBoard& tb = host.blockTest.boards[b];
    TakeFigures(tb, n, record);

    // The field carries the pause on the way in and the number of error records on the way back;
    // the limit keeps the loop inside errors[].
    uint32_t count = std::min(record.pauseOrErrorCount, VEXOTEST_MAX_ERRORS);
    if (count != 0) {
        BlockTestFile file;
        uint32_t previousCode = 0xFFFFFFFF, previousIteration = 0xFFFFFFFF;
        for (uint32_t i = 0; i < count; ++i) {
            const TestErrorRecord& e = record.errors[i];
            const DriverOperation& op = OperationOf(e.code);
            // Records count iterations from the start of the step. With Iteration at 200, a record
            // of iteration 5 is reported as 205.
            uint32_t iteration = tb.Iteration + e.iteration;
            HOST_LOG(LOG_ERROR, "Board %u: Iteration %u: %s(%u) VEXOError=0x%08X,XorResult=0x%08X\n", b,
                     iteration, op.name, e.code, e.VEXOError, e.XorResult);
            file.Print("ERROR: Board %u: Iteration %u: %s(%u) VEXOError=0x%08X,XorResult=0x%08X\n", b,
                       iteration, op.name, e.code, e.VEXOError, e.XorResult);
            // Neighbouring records with the same code and iteration count as one error, though
            // each gets its own line.
            if (e.code != previousCode || e.iteration != previousIteration) ++tb.Stats[op.errorSlot].Errors;
            previousCode = e.code;
            previousIteration = e.iteration;
        }
        const TestErrorRecord& last = record.errors[count - 1];
        // Without both a write and a read there are no two sides to compare.
        bool dataFlagsAllow = !(c.TestFlags & (TEST_READONLY | TEST_WRITEONLY));
        // The record holds the data read in the last iteration, so the words fit the error just
        // when that iteration failed, or when the test stops at an error. The test of n keeps n -
        // 1 from wrapping.
        bool lastIterationRead = (last.code == kDriverReadBlock || last.code == kDriverCompareBlock) &&
                                 n != 0 && last.iteration == n - 1;
        if (dataFlagsAllow && ((c.TestFlags & TEST_STOPBYERROR) || lastIterationRead))
            ListDataWords(file, record, c.BufSize);
    }
    // Advanced last, because the error lines above add to the step's starting value.
    tb.Iteration += n;
}

int RunDriverStep(HostState& host, uint32_t b, uint32_t n) {
    const BoardConfig& c = host.Config(b);
    BlockTestState& t = host.blockTest;
    TestBoard& tb = t.boards[b];
    if (!t.TestRequest) t.TestRequest.reset(new (std::nothrow) VEXOTestRequest);
    if (!t.TestRequest) {
        HOST_LOG(LOG_ERROR, "Can't execute VEXOTEST on board %u, no memory for its request\n", b);
        return 1;
    }
    VEXOTestRequest& record = *t.TestRequest;
    // Clears the figures and error records of the step before, which may have been another
    // board's.
    std::memset(&record, 0, sizeof record);
    uint32_t bufSize = std::min(c.BufSize, VEXOTEST_MAX_BUFFER);
    record.TestFlags = c.TestFlags;
    record.iterations = n;
    record.boardAddress = c.TMSAddr;
    record.writeReadWord = (c.TestFlags & TEST_WRITEREAD) ? kWriteReadWord : 0;
    record.BufSize = bufSize;
    std::memcpy(record.writeData, tb.PatternBuffer.get(), bufSize);
    record.pauseOrErrorCount = host.options.global.NewNsAMPause;

    uint32_t code = (c.TestFlags & TEST_BYDLL) ? VEXOIOCTL_VEXOTEST : VEXOIOCTL_VEXOTEST_BYDRIVER;
    // The request's input is the address of the record, not the record itself; the library reads
    // and fills the record in place.
    void* address = &record;
    RequestResult r = RequestAndWait(host, b, code, &address, sizeof address, kVEXOTestTimeoutMs);
    switch (r.outcome) {
        case RequestOutcome::Completed:
            break;
        case RequestOutcome::Refused:
            HOST_LOG(LOG_ERROR, "Can't execute VEXOTEST on board %u, returns %u (0x%04X)\n", b, r.returned,
                     r.returned);
            return 1;
        case RequestOutcome::TimedOut:
            HOST_LOG(LOG_ERROR, "Timeout of execute VEXOTEST on board %u\n", b);
            // The library may still be working on the request. A refused request needs no such
            // mark, since it never completes.
            tb.RequestAbandoned = true;
            return 1;
        case RequestOutcome::Stopped:
            tb.RequestAbandoned = true;
            return 1;
    }
    TakeDriverStepResults(host, b, n, record);
    return 0;
}
