// The host-run cycle: the host itself runs every block operation, checks the data, repeats a
// failing check up to twice and charges each error to the operation that most likely caused it.
#include <cstring>

#include "blocktest/block_operation.h"
#include "blocktest/block_slots.h"
#include "blocktest/block_test_file.h"
#include "core/board_request.h"
#include "core/host_state.h"
#include "log/log_api.h"
#include "platform/tick.h"

namespace {

// The order carries the blame: a lasting XOR error is charged to SET, and a lasting READ or
// COMPARE difference to WRITE, so each check has to follow the step it accuses.
constexpr uint32_t kCycleSequence[] = {VEXOIOCTL_SETBLOCK, VEXOIOCTL_XORBLOCK, VEXOIOCTL_WRITEBLOCK,
                                       VEXOIOCTL_READBLOCK, VEXOIOCTL_COMPAREBLOCK};
constexpr uint32_t kCycleSteps = sizeof kCycleSequence / sizeof kCycleSequence[0];
constexpr uint32_t kMaxRepeats = 2;        // an attempt and two repeats
constexpr uint32_t kMaxListedBytes = 101;  // "At" lines of one difference report

// A tick function set in the block-test state takes precedence over the platform's tick, for both
// ends of a measurement.
uint32_t Now(const HostState& host) {
    return host.blockTest.tick ? host.blockTest.tick() : platform::TickCount();
}

// Takes in each completed attempt, repeats included, so a cycle with retries adds more than one
// sample per slot to the sums.
void Account(BlockStats& s, uint32_t perform, uint32_t elapsedMs) {
    s.PerformSum += perform;
    if (perform < s.PerformMin) s.PerformMin = perform;
    if (perform > s.PerformMax) s.PerformMax = perform;
    s.TimeSum += elapsedMs;
}

// Byte-wise report of the differences between what was written and what was read back.
void ReportReadDifference(uint32_t b, uint32_t iteration, const uint8_t* written, const uint8_t* read,
                          uint32_t size) {
    BlockTestFile file;
    HOST_LOG(LOG_ERROR, "Board %u: Iteration %u: ReadBlock unequal:\n", b, iteration);
    file.Print("ERROR: Board %u: Iteration %u: ReadBlock unequal:\r\n", b, iteration);
    uint32_t listed = 0;
    for (uint32_t i = 0; i < size; ++i) {
        if (written[i] == read[i]) continue;
        // Tested before listing, so exactly 101 differences are printed in full and only a 102nd
        // brings the closing line.
        if (listed == kMaxListedBytes) {
            LogString(LOG_ERROR, __LINE__, kHostLogFile, "... and others\n");
            file.Write("... and others\r\n");
            break;
        }
        HOST_LOG(LOG_ERROR, "At 0x%04X Writed 0x%02X != Readed 0x%02X\n", i, written[i], read[i]);
        file.Print("At 0x%04X Writed 0x%02X != Readed 0x%02X\r\n", i, written[i], read[i]);
        ++listed;
    }
    LogString(LOG_ERROR, __LINE__, kHostLogFile, "");
    file.Write("\r\n");
}

// Retry counters of one cycle.
struct CycleChecks {
    // Each counter holds the repeats already made for its check. Nonzero when the check passes
    // means the fault was transient, and the checking operation itself is then charged.
    uint32_t readRetry = 0;
    uint32_t compareRetry = 0;
    uint32_t xorRetry = 0;
    bool readCharged = false;  // a persistent read difference was charged to WRITE
};

// Lives for one iteration, so the retry counters and readCharged start afresh each time. The
// board's buffers must already be allocated with BufSize bytes, because Run fills and compares
// them without testing for null.
class Cycle {
  public:
    Cycle(HostState& host, uint32_t b)
        : host_(host), b_(b), config_(host.Config(b)), tb_(host.blockTest.boards[b]), stats_(tb_.Stats) {}

    int Run() {
        BlockRequest request{config_.TMSAddr, config_.BufSize, tb_.PatternBuffer.get()};
        uint32_t selected = host_.blockTest.SelectedOperation;
        // A value outside the block operation codes counts as no selection and gives the full
        // sequence.
        if (!IsBlockOperation(selected)) selected = 0;
        int result = 0;
        uint32_t step = 0;
        while (step < kCycleSteps) {
            uint32_t op = selected != 0 ? selected : kCycleSequence[step];
            if (op == VEXOIOCTL_READBLOCK) {
                // Clearing first keeps data from an earlier read from passing the comparison if
                // this read delivers nothing.
                std::memset(tb_.ReadBuffer.get(), 0, config_.BufSize);
                request.hostBuffer = tb_.ReadBuffer.get();
            } else {
                request.hostBuffer = tb_.PatternBuffer.get();
            }
            uint32_t start = Now(host_);
            if (!StartBlockOperation(host_, b_, op, request)) {
                result = 1;
                break;
            }
            // BlockResultWord belongs to the host and not to a board, so it is taken before
            // another operation starts. The unsigned subtraction survives a wrap of the tick: from
            // 0xFFFFFFF0 to 0x10 gives 32 ms.
            Account(stats_[SlotOf(op)], host_.BlockResultWord.load(), Now(host_) - start);
            // A selected operation runs once per iteration, with its figures recorded but its
            // outcome left unchecked.
            if (selected != 0) break;
            // A check that asks for a repeat leaves the step where it is, so the same operation is
            // issued again.
            if (!Check(op)) ++step;
        }
        // Counts the iteration even when an operation failed to run and the loop was left early.
        ++tb_.Iteration;
        return result;
    }

  private:
    // Checks the outcome of a completed operation; true when the same step is to run again.
    bool Check(uint32_t op) {
        uint32_t lastError = host_.boards[b_].LastError.load();
        if (op == VEXOIOCTL_COMPAREBLOCK && lastError != 0) return CompareDifference();
        // Reached with a nonzero counter when a repeated compare has passed: the data was right
        // after all, so COMPARE gets one error, whether it failed once or twice before.
        if (checks_.compareRetry != 0) {
            ++stats_[SLOT_COMPARE].Errors;
            checks_.compareRetry = 0;
        }
        if (op == VEXOIOCTL_XORBLOCK && lastError != 0) return XorDifference();
        // Any outcome other than an XOR or COMPARE error gets here, so an XOR that passes on a
        // repeat is charged before the next step begins.
        SettleXor();
        if (op == VEXOIOCTL_READBLOCK) return ReadCheck();
        return false;
    }

    bool CompareDifference() {
        BlockTestFile file;
        uint32_t xorResult = host_.boards[b_].XorResult.load();
        HOST_LOG(LOG_ERROR, "Board %u: Iteration %u: CompareBlock XorResult 0x%08X\n", b_, tb_.Iteration,
                 xorResult);
        file.Print("ERROR: Board %u: Iteration %u: CompareBlock XorResult 0x%08X\r\n", b_, tb_.Iteration,
                   xorResult);
        bool again = false;
        // Failures one and two raise the counter to 1 and 2 and ask for a repeat; the third finds
        // it at 2 and is treated as lasting.
        if (checks_.compareRetry < kMaxRepeats) {
            ++checks_.compareRetry;
            again = true;
        } else {
            checks_.compareRetry = 0;
            // If the read check has already charged WRITE in this cycle, the same bad data is not
            // counted a second time.
            if (!checks_.readCharged) {
                HOST_LOG(LOG_ERROR, "During read check write error not detected, by compare detect it\n");
                file.Write("ERROR: During read check write error not detected, by compare detect it\r\n");
                ++stats_[SLOT_WRITE].Errors;
            }
        }
        SettleXor();
        return again;
    }

    bool XorDifference() {
        uint32_t xorResult = host_.boards[b_].XorResult.load();
        {
            BlockTestFile file;
            HOST_LOG(LOG_ERROR, "Board %u: Iteration %u: XorBlock XorResult 0x%08X\n", b_, tb_.Iteration,
                     xorResult);
            file.Print("ERROR: Board %u: Iteration %u: XorBlock XorResult 0x%08X\r\n", b_, tb_.Iteration,
                       xorResult);
        }
        if (checks_.xorRetry < kMaxRepeats) {
            ++checks_.xorRetry;
            return true;
        }
        // Three failures in a row point to the data SET left behind. Zeroing the counter keeps
        // SettleXor from charging XOR as well, and the cycle goes on to WRITE.
        ++stats_[SLOT_SET].Errors;
        checks_.xorRetry = 0;
        return false;
    }

    void SettleXor() {
        if (checks_.xorRetry != 0) {
            ++stats_[SLOT_XOR].Errors;
            checks_.xorRetry = 0;
        }
    }

    bool ReadCheck() {
        const uint8_t* written = tb_.PatternBuffer.get();
        const uint8_t* read = tb_.ReadBuffer.get();
        if (std::memcmp(written, read, config_.BufSize) == 0) {
            // A match after one or two mismatches means the written data was good and the reading
            // was at fault, hence a single READ error.
            if (checks_.readRetry != 0) {
                ++stats_[SLOT_READ].Errors;
                checks_.readRetry = 0;
            }
            return false;
        }
        // Runs for every mismatching attempt, so one cycle can write up to three difference
        // reports.
        ReportReadDifference(b_, tb_.Iteration, written, read, config_.BufSize);
        if (checks_.readRetry < kMaxRepeats) {
            ++checks_.readRetry;
            return true;
        }
        checks_.readRetry = 0;
        ++stats_[SLOT_WRITE].Errors;
        // Remembered until the compare step, which would otherwise charge WRITE again for this
        // difference.
        checks_.readCharged = true;
        return false;
    }

    HostState& host_;
    uint32_t b_;
    const BoardConfig& config_;
    TestBoard& tb_;
    BlockStats* stats_;
    CycleChecks checks_;
};

}  // namespace

bool StartBlockOperation(HostState& host, uint32_t board, uint32_t code, BlockRequest& request) {
    RequestResult r =
        RequestAndWait(host, board, code, &request, sizeof(BlockRequest), kBlockOperationTimeoutMs);
    switch (r.outcome) {
        case RequestOutcome::Completed:
            return true;
        case RequestOutcome::Refused:
            HOST_LOG(LOG_ERROR,
                     "Can't start block operation on board %u, IOCtlCode=0x%04X returns %u (0x%04X)\n", board,
                     code, r.returned, r.returned);
            return false;
        case RequestOutcome::TimedOut:
            HOST_LOG(LOG_ERROR, "Timeout of block operation on board %u\n", board);
            break;
        case RequestOutcome::Stopped:
            break;
    }
    // Reached after a timeout or a stop, when the library may still be using the buffers. The flag
    // makes the release in block_test_setup.cpp leave them allocated; a refused request returns
    // earlier without setting it.
    host.blockTest.boards[board].RequestAbandoned = true;
    return false;
}

int BlockTestCycle(HostState& host, uint32_t board) {
    return Cycle(host, board).Run();
}
