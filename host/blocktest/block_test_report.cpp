// The batch report: per operation the error count and the library's PerformCount per megabyte,
// per buffer and per 32-bit access, beside the host's own time ("RING3").
#include <cinttypes>

#include "blocktest/block_slots.h"
#include "blocktest/block_test.h"
#include "blocktest/block_test_file.h"
#include "core/host_state.h"
#include "log/log_api.h"

namespace {

constexpr uint64_t kMegabyte = 1048576;

// One operation's figures at three scales: per megabyte, per buffer and per 32-bit access. The
// times are in milliseconds, except accTime, which is in microseconds.
struct SlotFigures {
    uint64_t mbMin, mbMax, mbAvr;
    double mbTime;
    uint64_t bufMin, bufMax, bufAvr;
    double bufTime;
    double accMin, accMax, accAvr;
    double accTime;
};

// Averages over the batch divide by IterationsPerBatch; with none (a buffer larger than the
// test size) they are 0.
SlotFigures Figures(const BlockStats& s, uint32_t bufSize, uint32_t testSize, uint32_t iterations) {
    SlotFigures f{};
    // Kept as a double, so a size that is no multiple of four counts a fraction of an access: 10
    // bytes give 2.5.
    double words = bufSize / 4.0;
    // Minimum and maximum come from single operations, so they scale by the buffer size, while the
    // sums cover a batch and scale by the test size. Multiplying before dividing keeps the
    // precision: a count of 10 for 4096 bytes gives 10 * 1048576 / 4096 = 2560.
    f.mbMin = s.PerformMin * kMegabyte / bufSize;
    f.mbMax = s.PerformMax * kMegabyte / bufSize;
    f.mbAvr = s.PerformSum * kMegabyte / testSize;
    f.mbTime = static_cast<double>(s.TimeSum) * kMegabyte / testSize;
    f.bufMin = s.PerformMin;
    f.bufMax = s.PerformMax;
    // Integer division drops the remainder: a sum of 1000 over 3 iterations gives 333.
    f.bufAvr = iterations ? s.PerformSum / iterations : 0;
    f.bufTime = iterations ? static_cast<double>(s.TimeSum) / iterations : 0.0;
    f.accMin = s.PerformMin / words;
    f.accMax = s.PerformMax / words;
    f.accAvr = iterations ? s.PerformSum / (iterations * words) : 0.0;
    // The factor 1000 turns milliseconds into microseconds: 512 ms over 256 iterations of 4096
    // bytes is 512000 / (256 * 1024), about 1.95 us per access.
    f.accTime = iterations ? s.TimeSum * 1000.0 / (iterations * words) : 0.0;
    return f;
}

void ReportSlot(BlockTestFile& file, const char* name, const BlockStats& s, const SlotFigures& f,
                uint32_t iterations) {
    // One error raises all of the slot's log lines to error level, so the figures stay beside the
    // error count.
    int level = s.Errors != 0 ? LOG_ERROR : LOG_INFO;
    if (s.Errors != 0) {
        HOST_LOG(level, "%8s Errors count: %u of %u\n", name, s.Errors, iterations);
        file.Print("%8s Errors count: %u of %u\r\n", name, s.Errors, iterations);
    }
    HOST_LOG(level,
             "%8s PerformCount per Mb     (Min=%06" PRIu64 ",Max=%06" PRIu64 ",Avr=%06" PRIu64
             ") RING3 %07.2f ms per Mb\n",
             name, f.mbMin, f.mbMax, f.mbAvr, f.mbTime);
    HOST_LOG(level,
             "%8s PerformCount per Buffer (Min=%06" PRIu64 ",Max=%06" PRIu64 ",Avr=%06" PRIu64
             ") RING3 %07.2f ms per Buffer\n",
             name, f.bufMin, f.bufMax, f.bufAvr, f.bufTime);
    HOST_LOG(level,
             "%8s PerformCount per Access (Min=%02.4f,Max=%02.4f,Avr=%02.4f) RING3 %07.3f us per Access\n\n",
             name, f.accMin, f.accMax, f.accAvr, f.accTime);
    file.Print("%8s PerformCount per Mb     (Min=%06" PRIu64 ",Max=%06" PRIu64 ",Avr=%06" PRIu64
               ") RING3 %07.2f ms per Mb\r\n",
               name, f.mbMin, f.mbMax, f.mbAvr, f.mbTime);
    file.Print("%8s PerformCount per Buffer (Min=%06" PRIu64 ",Max=%06" PRIu64 ",Avr=%06" PRIu64
               ") RING3 %07.2f ms per Buffer\r\n",
               name, f.bufMin, f.bufMax, f.bufAvr, f.bufTime);
    file.Print(
        "%8s PerformCount per Access (Min=%02.4f,Max=%02.4f,Avr=%02.4f) RING3 %07.3f us per Access\r\n\r\n",
        name, f.accMin, f.accMax, f.accAvr, f.accTime);
}

}  // namespace

void BlockTestReport(HostState& host, uint32_t b) {
    const TestBoard& tb = host.blockTest.boards[b];
    uint32_t bufSize = host.Config(b).BufSize;
    uint32_t testSize = host.options.global.TestSize;
    // Both sizes are divisors in Figures, so this has to come before the loop.
    if (bufSize == 0 || testSize == 0) return;  // no board with such sizes takes part

    BlockTestFile file;
    HOST_LOG(LOG_INFO, "Board %u, %u bytes data dispatched\n", b, testSize);
    file.Print("Board %u, %u bytes data dispatched\r\n", b, testSize);
    for (uint32_t slot = 0; slot < kBlockSlots; ++slot) {
        const BlockStats& s = tb.Stats[slot];
        // A zero maximum means no nonzero count was recorded, as for operations that did not run
        // while a key selected another one.
        if (s.PerformMax == 0) continue;
        ReportSlot(file, kSlotNames[slot], s, Figures(s, bufSize, testSize, tb.IterationsPerBatch),
                   tb.IterationsPerBatch);
    }
    LogString(LOG_INFO, __LINE__, kHostLogFile, "\n");
    file.Write("\r\n");
}

void BlockTestResetBatch(HostState& host, uint32_t b) {
    TestBoard& tb = host.blockTest.boards[b];
    // Assigning a fresh BlockStats restores each field's initial value, which PerformMin needs
    // because Account only ever lowers it. The buffers, IterationsPerBatch and RequestAbandoned
    // stay as they are for the next batch.
    for (BlockStats& s : tb.Stats) s = BlockStats{};
    tb.Iteration = 0;
}
