// The host-run cycle against the fake library: the sequence, repeats and error charging for
// each injected fault, the difference report, time-outs and the key-selected operation.
#include "block_test_fixture.h"
#include "blocktest/block_operation.h"
#include "blocktest/block_slots.h"

namespace bttest {
namespace {

// One injected fault and the full outcome expected from a single cycle. A clean cycle sends SET,
// XOR, WRITE, READ, COMPARE, which is not the slot order used by errors.
struct FaultCase {
    const char* name;
    int readFlips, writeFlips, compareDiffers, xorDiffers;
    uint32_t errors[kBlockSlots];  // READ WRITE COMPARE SET XOR
    size_t requests;
    std::vector<uint32_t> codes;  // the request sequence
    size_t unequalReports;
    size_t compareLines;
    size_t xorLines;
    bool compareChargedWrite;  // "During read check ..." line
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of a dump of the struct's bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr uint32_t R = VEXOIOCTL_READBLOCK, W = VEXOIOCTL_WRITEBLOCK, C = VEXOIOCTL_COMPAREBLOCK,
                   S = VEXOIOCTL_SETBLOCK, X = VEXOIOCTL_XORBLOCK;

class CycleFaults : public BlockTestFixture, public ::testing::WithParamInterface<FaultCase> {};

// An operation that shows a difference is repeated up to three attempts in all. If a repeat
// succeeds, the operation itself is charged; if all three fail, the step that put the data there
// is charged: WRITE for READ and COMPARE, SET for XOR. Either way it is one error, not one per
// attempt. With readFlips 2 the third read matches, giving seven requests, two reports and one
// READ error. With writeFlips kAlways the bad byte really sits in board memory, so three reads and
// three compares fail, yet WRITE is charged once.
TEST_P(CycleFaults, RepeatsAndChargesTheLikelyCause) {
    const FaultCase& c = GetParam();
    uint32_t b = AddTestBoard({.mode = 1, .bufSize = 4096});
    SetUpTest();
    lib->readFlips = c.readFlips;
    lib->writeFlips = c.writeFlips;
    lib->compareDiffers = c.compareDiffers;
    lib->xorDiffers = c.xorDiffers;

    // Data differences don't make the cycle fail: it returns 0 and shows them through the error
    // counts and the log.
    EXPECT_EQ(BlockTestCycle(*host, b), 0);

    std::vector<uint32_t> codes;
    for (const auto& call : lib->Calls()) {
        codes.push_back(call.code);
        EXPECT_EQ(call.boardAddress, host->Config(b).TMSAddr);
        EXPECT_EQ(call.size, 4096u);
    }
    EXPECT_EQ(codes.size(), c.requests);
    EXPECT_EQ(codes, c.codes);
    for (uint32_t s = 0; s < kBlockSlots; ++s) EXPECT_EQ(Stats(b, s).Errors, c.errors[s]) << kSlotNames[s];
    EXPECT_EQ(Board(b).Iteration, 1u);

    EXPECT_EQ(CountLines("Board 0: Iteration 0: ReadBlock unequal:"), c.unequalReports);
    EXPECT_EQ(CountLines("Board 0: Iteration 0: CompareBlock XorResult 0x"), c.compareLines);
    EXPECT_EQ(CountLines("Board 0: Iteration 0: XorBlock XorResult 0x"), c.xorLines);
    // Expected only when the reads matched and all three compares differed. In the writeError case
    // the reads have already exposed the fault, so the line is absent.
    EXPECT_EQ(CountLines("During read check write error not detected, by compare detect it"),
              c.compareChargedWrite ? 1u : 0u);
    for (const auto& t : Texts()) EXPECT_EQ(LevelOf(t), LOG_ERROR) << t;

    // The same events in "BlockTest.log", CR LF ended.
    std::string file = BlockTestLog();
    auto count = [&file](const std::string& s) {
        size_t n = 0;
        // The search resumes one character after each hit, and npos ends the loop.
        for (size_t at = file.find(s); at != std::string::npos; at = file.find(s, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("ERROR: Board 0: Iteration 0: ReadBlock unequal:\r\n"), c.unequalReports);
    EXPECT_EQ(count("ERROR: Board 0: Iteration 0: CompareBlock XorResult 0x"), c.compareLines);
    EXPECT_EQ(count("ERROR: Board 0: Iteration 0: XorBlock XorResult 0x"), c.xorLines);
    EXPECT_EQ(count("ERROR: During read check write error not detected, by compare detect it\r\n"),
              c.compareChargedWrite ? 1u : 0u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Faults, CycleFaults, ::testing::Values(
    FaultCase{"clean", 0, 0, 0, 0, {0, 0, 0, 0, 0}, 5, {S, X, W, R, C}, 0, 0, 0, false},
    FaultCase{"readDiffersOnce", 1, 0, 0, 0, {1, 0, 0, 0, 0}, 6, {S, X, W, R, R, C}, 1, 0, 0, false},
    FaultCase{"readDiffersTwice", 2, 0, 0, 0, {1, 0, 0, 0, 0}, 7, {S, X, W, R, R, R, C}, 2, 0, 0, false},
    FaultCase{"readDiffersAlways", kAlways, 0, 0, 0, {0, 1, 0, 0, 0}, 7, {S, X, W, R, R, R, C}, 3, 0, 0,
              false},
    FaultCase{"writeError", 0, kAlways, 0, 0, {0, 1, 0, 0, 0}, 9, {S, X, W, R, R, R, C, C, C}, 3, 3, 0,
              false},
    FaultCase{"compareDiffersOnce", 0, 0, 1, 0, {0, 0, 1, 0, 0}, 6, {S, X, W, R, C, C}, 0, 1, 0, false},
    FaultCase{"compareDiffersAlways", 0, 0, kAlways, 0, {0, 1, 0, 0, 0}, 7, {S, X, W, R, C, C, C}, 0, 3, 0,
              true},
    FaultCase{"xorDiffersOnce", 0, 0, 0, 1, {0, 0, 0, 0, 1}, 6, {S, X, X, W, R, C}, 0, 0, 1, false},
    FaultCase{"xorDiffersAlways", 0, 0, 0, kAlways, {0, 0, 0, 1, 0}, 7, {S, X, X, X, W, R, C}, 0, 0, 3,
              false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

using Cycle = BlockTestFixture;

// With 150 inverted bytes the report lists offsets 0 to 100, then the cut-off line and an empty
// line. One flip is injected, so the second read matches and READ takes the single error.
TEST_F(Cycle, DifferenceReportListsBytesAndCutsOffAfter101) {
    uint32_t b = AddTestBoard({.mode = 1, .bufSize = 4096});
    SetUpTest();
    lib->readFlips = 1;
    lib->readFlipBytes = 150;
    ASSERT_EQ(BlockTestCycle(*host, b), 0);

    auto texts = Texts();
    auto first = std::find(texts.begin(), texts.end(), "Board 0: Iteration 0: ReadBlock unequal: ");
    ASSERT_NE(first, texts.end());
    const uint8_t* pattern = Board(b).PatternBuffer.get();
    for (uint32_t i = 0; i < 101; ++i) {
        char want[80];
        // The fake inverts bytes from offset 0 on, so each expected read value is the complement
        // of the pattern byte. The cast drops the high bits that ~ sets after promotion to int.
        std::snprintf(want, sizeof want, "At 0x%04X Writed 0x%02X != Readed 0x%02X ", i, pattern[i],
                      static_cast<uint8_t>(~pattern[i]));
        ASSERT_EQ(*(first + 1 + i), want);
    }
    // Index first is the heading and first + 1 to first + 101 are the byte lines, which puts the
    // cut-off line at first + 102.
    EXPECT_EQ(*(first + 102), "... and others ");
    EXPECT_EQ(*(first + 103), "");
    EXPECT_EQ(CountLines("At 0x"), 101u);

    std::string file = BlockTestLog();
    EXPECT_NE(file.find("ERROR: Board 0: Iteration 0: ReadBlock unequal:\r\nAt 0x0000 Writed 0x"),
              std::string::npos);
    // 0x64 is 100, the last offset listed; 0x65 would be the 102nd line and must be missing.
    EXPECT_NE(file.find("At 0x0064 Writed 0x"), std::string::npos);
    EXPECT_EQ(file.find("At 0x0065 Writed"), std::string::npos);
    EXPECT_NE(file.find("\r\n... and others\r\n\r\n"), std::string::npos);
    EXPECT_EQ(Stats(b, SLOT_READ).Errors, 1u);
}

// The boundary case: exactly 101 differences fill the list, and no cut-off line may follow.
TEST_F(Cycle, FewDifferencesAreListedWithoutCutOff) {
    uint32_t b = AddTestBoard({.mode = 1, .bufSize = 1024});
    SetUpTest();
    lib->readFlips = 1;
    lib->readFlipBytes = 101;
    ASSERT_EQ(BlockTestCycle(*host, b), 0);
    EXPECT_EQ(CountLines("At 0x"), 101u);
    EXPECT_EQ(CountLines("... and others"), 0u);
}

// Each of the three reads reports afresh, so 3 x 101 gives 303 byte lines. The fault is charged to
// WRITE during the read check, and the three failing compares add no second error.
TEST_F(Cycle, PersistentWriteErrorWith150BytesGivesThreeFullReportsAndOneWriteError) {
    uint32_t b = AddTestBoard({.mode = 1, .bufSize = 4096});
    SetUpTest();
    lib->writeFlips = kAlways;
    lib->writeFlipBytes = 150;
    ASSERT_EQ(BlockTestCycle(*host, b), 0);
    EXPECT_EQ(CountLines("ReadBlock unequal"), 3u);
    EXPECT_EQ(CountLines("At 0x"), 303u);
    EXPECT_EQ(CountLines("... and others"), 3u);
    EXPECT_EQ(CountLines("CompareBlock XorResult"), 3u);
    EXPECT_EQ(CountLines("During read check"), 0u);
    EXPECT_EQ(Stats(b, SLOT_WRITE).Errors, 1u);
    EXPECT_EQ(Stats(b, SLOT_READ).Errors + Stats(b, SLOT_COMPARE).Errors, 0u);
}

TEST_F(Cycle, StatisticsTakePerformCountAndElapsedTicks) {
    // Static, so the tick lambda can advance it without a capture.
    static uint32_t now = 0;
    host->blockTest.tick = [] { return now += 3; };  // every operation takes 3 ms
    uint32_t b = AddTestBoard({.mode = 1, .bufSize = 4096});
    SetUpTest();
    lib->perform = 250;
    ASSERT_EQ(BlockTestCycle(*host, b), 0);
    lib->perform = 50;
    ASSERT_EQ(BlockTestCycle(*host, b), 0);
    // Each slot ran once per cycle: 250 + 50 gives the sum 300, and two runs of 3 ticks give the
    // time 6.
    for (uint32_t s = 0; s < kBlockSlots; ++s) {
        EXPECT_EQ(Stats(b, s).PerformSum, 300u) << kSlotNames[s];
        EXPECT_EQ(Stats(b, s).PerformMin, 50u);
        EXPECT_EQ(Stats(b, s).PerformMax, 250u);
        EXPECT_EQ(Stats(b, s).TimeSum, 6u);
    }
    EXPECT_EQ(Board(b).Iteration, 2u);
}

// The counter rises at the end of the cycle, so a cycle started at 41 logs 41 and leaves 42.
TEST_F(Cycle, IterationInTheLinesIsTheValueBeforeTheCycle) {
    uint32_t b = AddTestBoard();
    SetUpTest();
    Board(b).Iteration = 41;
    lib->compareDiffers = 1;
    ASSERT_EQ(BlockTestCycle(*host, b), 0);
    EXPECT_EQ(CountLines("Board 0: Iteration 41: CompareBlock XorResult 0x00000100"), 1u);
    EXPECT_EQ(Board(b).Iteration, 42u);
}

TEST_F(Cycle, TimeOutOfTheSecondOperationKeepsTheFirstsStatistics) {
    uint32_t b = AddTestBoard();
    SetUpTest();
    // Request 1 is the SET and completes; request 2 is the XOR, which is accepted but never
    // answered.
    lib->lost = {2};
    EXPECT_EQ(BlockTestCycle(*host, b), 1);
    EXPECT_EQ(lib->Calls().size(), 2u);
    EXPECT_EQ(Stats(b, SLOT_SET).PerformMax, 100u);
    EXPECT_EQ(Stats(b, SLOT_SET).PerformSum, 100u);
    EXPECT_EQ(Stats(b, SLOT_XOR).PerformMax, 0u);
    // A cycle that ends early still counts as an iteration.
    EXPECT_EQ(Board(b).Iteration, 1u);
    auto texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Timeout of block operation on board 0 ");
    EXPECT_EQ(levels[0], static_cast<uint32_t>(LOG_ERROR));
    EXPECT_EQ(InstantWaits::Asked().back(), kBlockOperationTimeoutMs);
    // The library may still write into the buffers: they outlive the test.
    BlockTestFreeBuffers(*host);
    // Freeing is refused here because the timed-out request is still outstanding. A refused
    // request leaves nothing pending, and there the buffers do go away.
    EXPECT_TRUE(Board(b).HasBuffers());
}

TEST_F(Cycle, RefusedOperationEndsTheCycle) {
    uint32_t b = AddTestBoard();
    SetUpTest();
    lib->refuse[VEXOIOCTL_WRITEBLOCK] = 7;
    EXPECT_EQ(BlockTestCycle(*host, b), 1);
    // SET, XOR and the refused WRITE: the fake logs a request before it refuses it.
    EXPECT_EQ(lib->Calls().size(), 3u);
    EXPECT_TRUE(Logged("Can't start block operation on board 0, IOCtlCode=0x0122 returns 7 (0x0007) "));
    EXPECT_EQ(Board(b).Iteration, 1u);
    BlockTestFreeBuffers(*host);
    EXPECT_FALSE(Board(b).HasBuffers());
}

TEST_F(Cycle, StopWhileWaitingEndsTheCycleWithoutATimeOutLine) {
    uint32_t b = AddTestBoard();
    SetUpTest();
    // The fake has already completed the SET inside the request, but the replaced wait reports a
    // stop regardless, so the cycle must end on the wait result alone.
    host->wait = [](platform::AutoResetEvent&, uint32_t) { return platform::WaitResult::Stopped; };
    EXPECT_EQ(BlockTestCycle(*host, b), 1);
    EXPECT_EQ(lib->Calls().size(), 1u);
    EXPECT_TRUE(Texts().empty());
}

// With an operation selected, a cycle sends that one code and skips the data checks. The permanent
// faults prove the skipping: a checked cycle would send repeats, log lines and charge errors.
// Statistics must still reach the selected slot and no other.
TEST_F(Cycle, SelectedOperationMakesOneRequestPerCycleWithoutChecks) {
    for (uint32_t op : {R, W, C, S, X}) {
        SCOPED_TRACE(op);
        // Each pass sets up its board from a zero count, so iteration and statistics are judged
        // per operation.
        host->options.boardCount = 0;
        uint32_t b = AddTestBoard();
        SetUpTest();
        // Drops the previous pass's requests, so the count of 3 belongs to this operation.
        lib->ClearCalls();
        lib->readFlips = kAlways;  // would be reported if checked
        lib->compareDiffers = kAlways;
        lib->xorDiffers = kAlways;
        host->blockTest.SelectedOperation = op;
        for (int i = 0; i < 3; ++i) ASSERT_EQ(BlockTestCycle(*host, b), 0);
        auto calls = lib->Calls();
        ASSERT_EQ(calls.size(), 3u);
        for (const auto& call : calls) EXPECT_EQ(call.code, op);
        EXPECT_EQ(Board(b).Iteration, 3u);
        EXPECT_EQ(CountLines("Iteration"), 0u);
        EXPECT_EQ(CountLines("unequal"), 0u);
        for (uint32_t s = 0; s < kBlockSlots; ++s) {
            EXPECT_EQ(Stats(b, s).PerformMax, s == SlotOf(op) ? 100u : 0u);
            EXPECT_EQ(Stats(b, s).Errors, 0u);
        }
    }
}

// The failed read copies nothing into the host buffer, so zeros at the end can only come from the
// cycle clearing it before the request. The 0x77 fill makes that visible, since a buffer that
// merely started as zero would pass without any clearing.
TEST_F(Cycle, ReadRequestCarriesAClearedReadBuffer) {
    uint32_t b =
        AddTestBoard({.mode = 1, .bufSize = 1024, .bufferAddr = 0x1000, .bufferSize = 512, .tmsOffset = 0});
    SetUpTest();
    // The area lies outside the board's memory: the read fails and hands back nothing.
    std::memset(Board(b).ReadBuffer.get(), 0x77, 1024);
    host->blockTest.SelectedOperation = R;
    // The area error reported by the library doesn't end the cycle; it still returns 0.
    ASSERT_EQ(BlockTestCycle(*host, b), 0);
    for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(Board(b).ReadBuffer[i], 0) << i;
}

}  // namespace
}  // namespace bttest
