/*
 * Runs a test step as repeated passes over a sequence of block operations and gathers its results.
 * StepSequence turns the flags into the sequence, and RunTestStep sends each operation to the
 * StepTarget, collecting timing figures per driver code and error records as it goes.
 * WriteStepOutputs then copies the finished outputs into the host's record.
 */
#include "blockops/vexo_test_step.h"

#include <algorithm>
#include <cstring>

#include "boardsim/sim_codes.h"

namespace boardsim {

// The read-only and write-only bits win over the others: 0x181 gives Write, Read just as 0x180
// does. Flags 0x007 give Set, Xor, Write, Read, Compare. No operation occurs twice, and flags
// without an operation bit give an empty sequence.
std::vector<BlockOp> StepSequence(uint32_t flags) {
    std::vector<BlockOp> ops;
    if (flags & (kTestReadOnly | kTestWriteOnly)) {
        if (flags & kTestWriteOnly) ops.push_back(BlockOp::Write);
        if (flags & kTestReadOnly) ops.push_back(BlockOp::Read);
        return ops;
    }
    if (flags & kTestSetXor) {
        ops.push_back(BlockOp::Set);
        ops.push_back(BlockOp::Xor);
    }
    if (flags & kTestWriteRead) {
        ops.push_back(BlockOp::Write);
        ops.push_back(BlockOp::Read);
    }
    if (flags & kTestCompare) ops.push_back(BlockOp::Compare);
    return ops;
}

namespace {

struct Figures {
    // Starts at the largest value so that the first Add replaces it.
    uint32_t min = 0xFFFFFFFF, max = 0;
    // 64 bits hold the sum of 2^32 counts of 32 bits without overflow.
    uint64_t sum = 0;
    uint32_t count = 0;

    void Add(uint32_t v) {
        min = std::min(min, v);
        max = std::max(max, v);
        sum += v;
        ++count;
    }
};

class Recorder {
  public:
    explicit Recorder(TestStepOutputs& out) : out_(out) {}
    void Add(uint32_t code, uint32_t vexoError, uint32_t xorResult, uint32_t iteration) {
        // The count stops at its maximum instead of wrapping to 0, and goes on after the record
        // list is full.
        if (out_.errors != 0xFFFFFFFF) ++out_.errors;
        if (out_.records.size() < VEXOTEST_MAX_ERRORS)
            out_.records.push_back(TestErrorRecord{code, vexoError, xorResult, iteration});
    }

  private:
    TestStepOutputs& out_;
};

}  // namespace

TestStepOutputs RunTestStep(const TestStepInputs& in, StepTarget& target,
                            const std::vector<InjectedRecord>& injected) {
    TestStepOutputs out;
    out.readData.assign(in.bufSize, 0);
    Recorder records(out);
    // Indexed by driver code, 1 to 5, so slot 0 stays unused.
    Figures figures[VEXOTEST_OPS];
    const std::vector<BlockOp> sequence = StepSequence(in.flags);
    const bool hasRead = std::find(sequence.begin(), sequence.end(), BlockOp::Read) != sequence.end();
    const bool stopByError = (in.flags & kTestStopByError) != 0;
    std::vector<uint8_t> data(in.bufSize);

    for (uint32_t it = 0; it < in.iterations; ++it) {
        // Checked between iterations, so one that has begun runs all its operations.
        if (target.Stopping()) {
            out.stopped = true;
            break;
        }
        ++out.iterationsRun;
        bool stop = false;
        bool wrote = false;
        bool readAtStop = false;  // the operation that stopped the step read the area
        for (BlockOp op : sequence) {
            uint32_t code = DriverCodeOf(op);
            // Compare hands back the board's bytes just when no Read in the sequence supplies
            // them.
            bool reads = op == BlockOp::Read || (op == BlockOp::Compare && !hasRead);
            BlockOutcome o = target.Operate(op, in.writeData.data(), reads ? data.data() : nullptr);
            figures[code].Add(o.perform);
            bool failed = o.Failed();
            if (failed) {
                uint32_t error = o.result.VEXOError ? o.result.VEXOError : o.result.VEXOIOCtlErr;
                records.Add(code, error, o.xorResult, it);
            }
            if (reads) out.readData = data;
            // A Read does not compare by itself, so flipped bits show up here. Skipping a failed
            // Read keeps it from being recorded twice.
            if (op == BlockOp::Read && wrote && !failed) {
                uint32_t x = XorOfAllWords(data.data(), in.writeData.data(), in.bufSize);
                if (x != 0) {
                    records.Add(code, BLOCKERR_DIFFERENCE, x, it);
                    failed = true;
                }
            }
            if (op == BlockOp::Write || op == BlockOp::Set) wrote = true;
            if (failed && stopByError) {
                stop = true;
                readAtStop = reads;
                break;
            }
        }
        for (const InjectedRecord& r : injected) {
            if (r.iteration != it) continue;
            records.Add(r.code, r.vexoError, r.xorResult, it);
            if (stopByError) stop = true;
        }
        if (stop) {
            // The last read may be older than the stop, for instance when a Write or an injected
            // record caused it, so the area is fetched afresh.
            if (!readAtStop) target.ReadArea(out.readData.data());
            break;
        }
    }
    for (uint32_t c = 0; c < VEXOTEST_OPS; ++c) {
        // Avoids a division by zero and leaves 0, not 0xFFFFFFFF, as the minimum of an operation
        // that never ran.
        if (figures[c].count == 0) continue;
        out.min[c] = figures[c].min;
        out.max[c] = figures[c].max;
        out.avr[c] = static_cast<uint32_t>(figures[c].sum / figures[c].count);
    }
    return out;
}

void WriteStepOutputs(const TestStepOutputs& out, uint32_t bufSize, VEXOTestRequest& record) {
    uint32_t n =
        std::min<uint32_t>({bufSize, VEXOTEST_MAX_BUFFER, static_cast<uint32_t>(out.readData.size())});
    if (n) std::memcpy(record.readData, out.readData.data(), n);
    std::memcpy(record.performMin, out.min, sizeof out.min);
    std::memcpy(record.performMax, out.max, sizeof out.max);
    std::memcpy(record.performAvr, out.avr, sizeof out.avr);
    // Counts the stored records, which are capped; the full number of errors stays in out.errors.
    record.pauseOrErrorCount = static_cast<uint32_t>(out.records.size());
    for (size_t i = 0; i < out.records.size() && i < VEXOTEST_MAX_ERRORS; ++i)
        record.errors[i] = out.records[i];
}

}  // namespace boardsim
