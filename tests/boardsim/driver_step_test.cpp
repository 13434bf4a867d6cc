// Driver-side test steps (VEXOTEST on the library's thread, VEXOTEST_BYDRIVER): the sequence
// the flags select, the figures per driver code, the error records, the read data of the last
// iteration, and the faults that act inside a step.
#include <set>
#include <thread>

#include "block_fixture.h"

namespace simtest {
namespace {

using namespace boardsim;

// 0x17 is 0x10 + 0x04 + 0x02 + 0x01. As the table of TheFlagsSelectTheSequence shows, 0x04 selects
// codes 4 and 5, 0x01 codes 1 and 2, and 0x02 code 3.
constexpr uint32_t kFull = 0x17;  // set-xor, write-read, compare (and interrupts)
constexpr uint32_t kStopByError = 0x008;

// The parameter is the request code, so each TEST_P below runs once for VEXOTEST and once for
// VEXOTEST_BYDRIVER, with the same expectations for both.
class DriverStepTest : public BlockFixture, public ::testing::WithParamInterface<uint32_t> {
  protected:
    uint32_t Code() const { return GetParam(); }
    // The event that ends a step carries the request's code plus 256.
    uint32_t ResultCode() const { return Code() + 256; }
};

// Takes a code as run when its longest time is not zero. This works only if the record starts with
// zero figures and an operation that ran reports at least one unit of time.
std::set<uint32_t> CodesWithFigures(const VEXOTestRequest& r) {
    std::set<uint32_t> codes;
    for (uint32_t c = 0; c < VEXOTEST_OPS; ++c)
        if (r.performMax[c] != 0) codes.insert(c);
    return codes;
}

TEST_P(DriverStepTest, AFullStepFillsFiguresAndReadData) {
    Start();
    std::vector<uint8_t> pattern = Bytes(4096);
    auto record = Record(kFull, 4, kBuffer, pattern);
    Event e = Step(Code(), *record);
    EXPECT_EQ(e.code, ResultCode());
    EXPECT_FALSE(e.Failed());
    EXPECT_EQ(e.Word(20), 0u) << "errors";
    EXPECT_EQ(e.Word(24), 4u) << "iterations run";
    EXPECT_EQ(record->pauseOrErrorCount, 0u);
    EXPECT_EQ(std::memcmp(record->readData, pattern.data(), pattern.size()), 0);
    // A full step uses codes 1 to 5 and leaves entry 0 without figures, which is why the loop
    // below starts at 1.
    EXPECT_EQ(CodesWithFigures(*record), (std::set<uint32_t>{1, 2, 3, 4, 5}));
    for (uint32_t c = 1; c < VEXOTEST_OPS; ++c) {
        EXPECT_LE(record->performMin[c], record->performAvr[c]) << c;
        EXPECT_LE(record->performAvr[c], record->performMax[c]) << c;
    }
    // The OR of the three figures is zero only if each of them is zero.
    EXPECT_EQ(record->performMin[0] | record->performMax[0] | record->performAvr[0], 0u);
    EXPECT_EQ(Read(kBuffer, 4096), pattern) << "the area holds the write data";
}

class DriverFiguresTest : public BlockFixture {};

TEST_F(DriverFiguresTest, TheDriverItselfIsFasterThanTheLibraryThread) {
    Start();
    std::vector<uint8_t> pattern = Bytes(4096);
    auto byDriver = Record(kFull, 2, kBuffer, pattern);
    auto byDll = Record(kFull, 2, kBuffer, pattern);
    // Both steps run on the same board with the same pattern and flags, so the averages differ by
    // the request code alone.
    Step(VEXOIOCTL_VEXOTEST_BYDRIVER, *byDriver);
    Step(VEXOIOCTL_VEXOTEST, *byDll);
    for (uint32_t c = 1; c < VEXOTEST_OPS; ++c) EXPECT_LT(byDriver->performAvr[c], byDll->performAvr[c]) << c;
}

TEST_F(DriverFiguresTest, DestroyCutsALongStepShort) {
    Start();
    // A billion iterations over 64 KB cannot end within the test, so the step can stop early only
    // because of Destroy.
    auto record = Record(kFull, 1000000000, kBuffer, Bytes(65536));
    // The request carries the address of the record, not the record itself, so the record has to
    // stay alive while the step runs.
    void* address = record.get();
    ASSERT_EQ(sim.Call(0, VEXOIOCTL_VEXOTEST_BYDRIVER, &address, sizeof address), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the step is under way
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sim.Destroy(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The step was cut off, not completed: no result event reached the host.
    EXPECT_TRUE(Recorder::Get().EventsOf(0, VEXOIOCTL_VEXOTEST_BYDRIVER_RESULT).empty());
}

struct SequenceCase {
    uint32_t flags;
    std::set<uint32_t> codes;
};

TEST_P(DriverStepTest, TheFlagsSelectTheSequence) {
    Start();
    // 0x080 alone reads and 0x100 alone writes. In 0x187 both are set together with 0x007, and
    // codes 3, 4 and 5 still do not run. With no flags the step succeeds without running an
    // operation.
    const SequenceCase cases[] = {
        {0x004, {4, 5}}, {0x001, {1, 2}}, {0x002, {3}},    {0x007, {1, 2, 3, 4, 5}},
        {0x080, {2}},    {0x100, {1}},    {0x187, {1, 2}}, {0x000, {}},
    };
    for (const auto& c : cases) {
        auto record = Record(c.flags, 2, kBuffer, Bytes(256));
        Event e = Step(Code(), *record);
        EXPECT_FALSE(e.Failed()) << std::hex << c.flags;
        EXPECT_EQ(CodesWithFigures(*record), c.codes) << std::hex << c.flags;
    }
}

TEST_P(DriverStepTest, AStuckBitGivesRecordsOfEveryCheckingOperation) {
    // Bit 2 of the byte at buffer + 9 reads as 1; the write data hold 0 there.
    Start("[Board0]\nStuckBit=0x80000009 2 1\n");
    std::vector<uint8_t> pattern(256, 0);
    auto record = Record(kFull, 3, kBuffer, pattern);
    Event e = Step(Code(), *record);
    EXPECT_EQ(e.Word(4), BLOCKERR_TEST_ERRORS);
    // Three iterations with three checking operations each give 9 errors.
    EXPECT_EQ(e.Word(20), 9u);
    ASSERT_EQ(record->pauseOrErrorCount, 9u);
    // The order within one iteration: record i belongs to operation i % 3 of iteration i / 3, so
    // record 4 is the ReadBlock of iteration 1.
    const uint32_t expected[] = {5, 2, 3};  // XorBlock, ReadBlock (checked), CompareBlock
    for (uint32_t i = 0; i < 9; ++i) {
        const TestErrorRecord& r = record->errors[i];
        EXPECT_EQ(r.code, expected[i % 3]) << i;
        EXPECT_EQ(r.iteration, i / 3) << i;
        EXPECT_EQ(r.VEXOError, BLOCKERR_DIFFERENCE) << i;
        // Byte 9 is the second byte of the little-endian word at bytes 8 to 11, so its bit 2 is
        // bit 8 + 2 = 10 of that word, 0x400.
        EXPECT_EQ(r.XorResult, 0x00000400u) << i;  // word 2, bit 10
    }
    EXPECT_EQ(record->readData[9], 0x04) << "the read data show it";
}

TEST_P(DriverStepTest, StopByErrorEndsTheStepAtTheFirstError) {
    Start("[Board0]\nStuckBit=0x80000009 2 1\n");
    // The flags are 0x1F. Five iterations would give 15 errors if the stop did not work.
    auto record = Record(kFull | kStopByError, 5, kBuffer, std::vector<uint8_t>(256, 0));
    Event e = Step(Code(), *record);
    EXPECT_EQ(e.Word(20), 1u);
    EXPECT_EQ(e.Word(24), 1u) << "one iteration ran";
    ASSERT_EQ(record->pauseOrErrorCount, 1u);
    // XorBlock is the first operation that checks, so it finds the stuck bit before WriteBlock has
    // its turn.
    EXPECT_EQ(record->errors[0].code, 5u);
    EXPECT_EQ(record->errors[0].iteration, 0u);
    EXPECT_EQ(record->readData[9], 0x04) << "the area as it was at the stop";
    EXPECT_EQ(record->performMax[1], 0u) << "WriteBlock never ran";
}

TEST_P(DriverStepTest, ReadOnlyChecksNothing) {
    Start("[Board0]\nStuckBit=0x80000009 2 1\n");
    // With 0x080 the step reads without comparing, so the stuck bit shows in the read data but
    // gives no error record.
    auto record = Record(0x080, 3, kBuffer, std::vector<uint8_t>(256, 0));
    Event e = Step(Code(), *record);
    EXPECT_FALSE(e.Failed());
    EXPECT_EQ(record->pauseOrErrorCount, 0u);
    EXPECT_EQ(record->readData[9], 0x04);
}

TEST_P(DriverStepTest, RecordsBeyondTheRoomAreCountedInTheResult) {
    Start("[Board0]\nStuckBit=0x80000009 2 1\n");
    auto record = Record(kFull, 100, kBuffer, std::vector<uint8_t>(64, 0));
    Event e = Step(Code(), *record);
    // 100 iterations with 3 errors each. The result counts all 300, while the record keeps the
    // first VEXOTEST_MAX_ERRORS of them.
    EXPECT_EQ(e.Word(20), 300u);
    EXPECT_EQ(record->pauseOrErrorCount, VEXOTEST_MAX_ERRORS);
    EXPECT_EQ(record->errors[255].iteration, 85u);  // 256 = 85 * 3 + 1
}

TEST_P(DriverStepTest, InjectedRecordsComeAfterTheirIterationsOperations) {
    std::string name = Code() == VEXOIOCTL_VEXOTEST ? "VEXOTEST" : "VEXOTEST_BYDRIVER";
    // An entry is code:iteration, optionally followed by the error and the xor result:
    // 7:1:0x55:0x66 is code 7 in iteration 1. The step has iterations 0 to 7, so 0:99 gives no
    // record.
    Start("[Board0]\nFault." + name + "=records 1:4 1:4 2:4 7:1:0x55:0x66 0:99 count 1\n");
    auto record = Record(kFull, 8, kBuffer, Bytes(512));
    Event e = Step(Code(), *record);
    EXPECT_EQ(e.Word(20), 4u) << "the record of iteration 99 lies past the step";
    ASSERT_EQ(record->pauseOrErrorCount, 4u);
    // The entry for iteration 1 stands fourth in the setting but comes first here: records follow
    // the iterations, and those of one iteration keep their order in the setting.
    EXPECT_EQ(record->errors[0].code, 7u);
    EXPECT_EQ(record->errors[0].iteration, 1u);
    EXPECT_EQ(record->errors[0].VEXOError, 0x55u);
    EXPECT_EQ(record->errors[0].XorResult, 0x66u);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(record->errors[i].iteration, 4u);
        // Entries without an error of their own get BLOCKERR_DIFFERENCE.
        EXPECT_EQ(record->errors[i].VEXOError, BLOCKERR_DIFFERENCE);
    }
    EXPECT_EQ(record->errors[1].code, 1u);
    EXPECT_EQ(record->errors[3].code, 2u);
    EXPECT_EQ(std::memcmp(record->readData, record->writeData, 512), 0) << "the data were fine";

    auto again = Record(kFull, 8, kBuffer, Bytes(512));
    EXPECT_FALSE(Step(Code(), *again).Failed()) << "count 1: the next step is clean";
}

TEST_P(DriverStepTest, ATransientReadFlipHitsOneReadBlock) {
    // The flip acts on byte 8, the lowest byte of word 2, with mask 0x01, so the xor result is 1.
    // Flag 0x001 gives one ReadBlock per iteration, so skipping one hits iteration 1 of 0 to 2.
    Start("[Board0]\nFault.READBLOCK=flip 8 0x01 skip 1 count 1\n");
    std::vector<uint8_t> pattern = Bytes(256);
    auto record = Record(0x001, 3, kBuffer, pattern);
    Event e = Step(Code(), *record);
    ASSERT_EQ(record->pauseOrErrorCount, 1u);
    EXPECT_EQ(record->errors[0].code, 2u);
    EXPECT_EQ(record->errors[0].iteration, 1u) << "skip 1: the second ReadBlock";
    EXPECT_EQ(record->errors[0].XorResult, 0x00000001u);
    EXPECT_EQ(std::memcmp(record->readData, pattern.data(), pattern.size()), 0) << "the last read was fine";
}

TEST_P(DriverStepTest, DifferencesReportedByCompareAndXor) {
    Start("[Board0]\nFault.COMPAREBLOCK=difference 0x100\nFault.XORBLOCK=difference 0x2 count 1\n");
    auto record = Record(kFull, 2, kBuffer, Bytes(256));
    Step(Code(), *record);
    // The compare fault has no count and strikes in both iterations; the xor fault strikes once.
    // That makes three records: code 5 then 3 in iteration 0, and code 3 in iteration 1.
    ASSERT_EQ(record->pauseOrErrorCount, 3u);
    EXPECT_EQ(record->errors[0].code, 5u);
    EXPECT_EQ(record->errors[0].XorResult, 0x2u);
    EXPECT_EQ(record->errors[1].code, 3u);
    EXPECT_EQ(record->errors[1].iteration, 0u);
    EXPECT_EQ(record->errors[2].code, 3u);
    EXPECT_EQ(record->errors[2].iteration, 1u);
    EXPECT_EQ(record->errors[2].XorResult, 0x100u);
}

TEST_P(DriverStepTest, AnAreaOutOfReachFailsTheWholeStep) {
    Start();
    // The area starts 64 bytes before the end of the buffer and is 128 bytes long, so its second
    // half lies outside.
    auto record = Record(kFull, 2, kBuffer + kBufferSize - 64, Bytes(128));
    Event e = Step(Code(), *record);
    EXPECT_EQ(e.Word(0), SIMERR_BLOCK_RANGE);
    EXPECT_EQ(record->pauseOrErrorCount, 0u);
    EXPECT_EQ(record->performMax[2], 0u) << "nothing ran";
    Reset();
    // 0x40000 bytes from address 0 overwrite the L2 completely, hence the Reset first.
    auto l2 = Record(kFull, 2, 0, Bytes(0x40000));
    EXPECT_FALSE(Step(Code(), *l2).Failed()) << "the whole L2 of a board held in reset";
    EXPECT_EQ(Read(0, 0x40000), Bytes(0x40000));
}

INSTANTIATE_TEST_SUITE_P(Codes, DriverStepTest,
                         ::testing::Values(VEXOIOCTL_VEXOTEST, VEXOIOCTL_VEXOTEST_BYDRIVER),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             // The name becomes part of the test's name, where GoogleTest accepts
                             // only letters, digits and underscores and needs each name to be
                             // unique.
                             return info.param == VEXOIOCTL_VEXOTEST ? std::string("ByLibraryThread")
                                                                     : std::string("ByDriver");
                         });

}  // namespace
}  // namespace simtest
