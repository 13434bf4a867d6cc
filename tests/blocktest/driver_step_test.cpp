// Test steps run by the library (driver or library thread): the request record, the figures,
// the error records and their charging, the data-word comparison, time-outs and the interrupt
// that ends a step; and the host-run step.
#include "blocktest/driver_step.h"

#include "block_test_fixture.h"
#include "blocktest/block_slots.h"
#include "blocktest/test_pattern.h"
#include "common/board_message.h"

namespace bttest {
namespace {

using DriverStep = BlockTestFixture;

// A copy of what the library gets, taken while onTest runs. The member zero starts as 1, so that
// the check for 0 fails if the callback did not run.
struct SeenRequest {
    uint32_t code = 0;
    uint32_t zero = 1, flags = 0, iterations = 0, boardAddress = 0, writeReadWord = 0, bufSize = 0;
    std::vector<uint8_t> writeData;
};

// The expected writeReadWord is 0xFEFF0100 when bit 0 of the low flags is set (0x17, 0x01) and 0
// when it is not (0x16). A test by driver has its own request code; the other two cases share
// VEXOIOCTL_VEXOTEST.
TEST_F(DriverStep, RecordCarriesFlagsAreaAndPatternCopy) {
    struct Case {
        uint32_t flags;
        uint32_t code;
        uint32_t writeReadWord;
    };
    const Case cases[] = {
        {TEST_BYDRIVER | 0x17, VEXOIOCTL_VEXOTEST_BYDRIVER, 0xFEFF0100},
        {TEST_BYDLL | 0x16, VEXOIOCTL_VEXOTEST, 0},
        {0xC0000000 | 0x01, VEXOIOCTL_VEXOTEST, 0xFEFF0100},
    };
    host->options.global.NewNsAMPause = 750;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Each case takes board 0 again, so no board of an earlier case is left beside it.
        host->options.boardCount = 0;
        uint32_t b = AddTestBoard({.mode = 1, .flags = c.flags, .bufSize = 1024, .tmsOffset = 0x20});
        SetUpTest();
        lib->ClearCalls();
        InstantWaits::Asked().clear();
        SeenRequest seen;
        lib->onTest = [&seen](uint32_t, VEXOTestRequest& r) {
            seen = {0,
                    r.zero,
                    r.TestFlags,
                    r.iterations,
                    r.boardAddress,
                    r.writeReadWord,
                    r.BufSize,
                    std::vector<uint8_t>(r.writeData, r.writeData + VEXOTEST_MAX_BUFFER)};
        };
        ASSERT_EQ(BlockTestStep(*host, b, 32), 0);

        auto calls = lib->Calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].code, c.code);
        EXPECT_EQ(calls[1].code, VEXOIOCTL_SETHOSTTOCPUINT);
        EXPECT_EQ(InstantWaits::Asked(), (std::vector<uint32_t>{60000, 1000}));
        EXPECT_EQ(seen.zero, 0u);
        EXPECT_EQ(seen.flags, c.flags);
        EXPECT_EQ(seen.iterations, 32u);
        EXPECT_EQ(seen.boardAddress, 0x80000020u);
        EXPECT_EQ(seen.writeReadWord, c.writeReadWord);
        EXPECT_EQ(seen.bufSize, 1024u);
        EXPECT_EQ(lib->lastPause, 750u);
        ASSERT_EQ(seen.writeData.size(), VEXOTEST_MAX_BUFFER);
        EXPECT_EQ(std::memcmp(seen.writeData.data(), Board(b).PatternBuffer.get(), 1024), 0);
        // The request's data area has a fixed size; behind the 1024 bytes of the pattern it has to
        // be zero, not left-over memory.
        EXPECT_TRUE(std::all_of(seen.writeData.begin() + 1024, seen.writeData.end(),
                                [](uint8_t v) { return v == 0; }));
        EXPECT_EQ(Board(b).Iteration, 32u);
        EXPECT_TRUE(Texts().empty());
    }
}

// The library numbers its operations by code, the statistics by slot, and read and write trade
// places: slot 0 holds code 2. For reads the average is 2500, so a step of 4 iterations adds 10000
// to PerformSum and 10000 / 1000 = 10 to TimeSum; two steps give 20000 and 20.
TEST_F(DriverStep, FiguresGoToTheirSlots) {
    uint32_t b = AddTestBoard({.mode = 1, .flags = TEST_BYDRIVER | 0x17});
    SetUpTest();
    lib->onTest = [](uint32_t, VEXOTestRequest& r) {
        for (uint32_t code = 0; code < VEXOTEST_OPS; ++code) {
            r.performMin[code] = 10 * code + 1;
            r.performMax[code] = 100 * code + 9;
            r.performAvr[code] = 1000 * code + 500;
        }
    };
    ASSERT_EQ(BlockTestStep(*host, b, 4), 0);
    ASSERT_EQ(BlockTestStep(*host, b, 4), 0);
    const uint32_t codeOfSlot[kBlockSlots] = {2, 1, 3, 4, 5};
    for (uint32_t s = 0; s < kBlockSlots; ++s) {
        uint32_t code = codeOfSlot[s];
        BlockStats& st = Stats(b, s);
        EXPECT_EQ(st.PerformSum, 2 * (1000 * code + 500) * 4) << kSlotNames[s];
        EXPECT_EQ(st.TimeSum, 2 * ((1000 * code + 500) * 4 / 1000)) << kSlotNames[s];
        EXPECT_EQ(st.PerformMin, 10 * code + 1);
        EXPECT_EQ(st.PerformMax, 100 * code + 9);
    }
    EXPECT_EQ(Board(b).Iteration, 8u);
}

TEST_F(DriverStep, FiguresWrapAt32Bits) {
    uint32_t b = AddTestBoard({.mode = 2, .flags = TEST_BYDRIVER});
    SetUpTest();
    lib->onTest = [](uint32_t, VEXOTestRequest& r) { r.performAvr[2] = 0x40000001; };
    ASSERT_EQ(BlockTestStep(*host, b, 8), 0);
    EXPECT_EQ(Stats(b, SLOT_READ).PerformSum, 8u);  // 0x40000001 * 8 mod 2^32
    // The time is taken from the product after it has wrapped: 8 / 1000 = 0. The full product
    // would give 8589934.
    EXPECT_EQ(Stats(b, SLOT_READ).TimeSum, 0u);
}

TEST_F(DriverStep, ThreeRecordsGiveThreeLinesAndTwoErrors) {
    uint32_t b = AddTestBoard({.mode = 1, .flags = TEST_BYDRIVER | 0x17});
    SetUpTest();
    // A record's iteration counts from the start of the step and is added to the board's: 10 + 4 =
    // 14 in the lines. The step itself then brings the board to 10 + 32 = 42.
    Board(b).Iteration = 10;
    lib->onTest = [](uint32_t, VEXOTestRequest& r) {
        // The first two records agree in code and iteration, so they are printed twice but charged
        // to the write slot once.
        r.pauseOrErrorCount = 3;
        r.errors[0] = {1, 0x11, 0x22, 4};
        r.errors[1] = {1, 0x33, 0x44, 4};
        r.errors[2] = {2, 0x55, 0x66, 4};
    };
    ASSERT_EQ(BlockTestStep(*host, b, 32), 0);
    auto texts = Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Board 0: Iteration 14: WriteBlock(1) VEXOError=0x00000011,XorResult=0x00000022 ");
    EXPECT_EQ(texts[1], "Board 0: Iteration 14: WriteBlock(1) VEXOError=0x00000033,XorResult=0x00000044 ");
    EXPECT_EQ(texts[2], "Board 0: Iteration 14: ReadBlock(2) VEXOError=0x00000055,XorResult=0x00000066 ");
    for (uint32_t level : levels) EXPECT_EQ(level, static_cast<uint32_t>(LOG_ERROR));
    EXPECT_EQ(Stats(b, SLOT_WRITE).Errors, 1u);
    EXPECT_EQ(Stats(b, SLOT_READ).Errors, 1u);
    EXPECT_EQ(BlockTestLog(),
              "ERROR: Board 0: Iteration 14: WriteBlock(1) VEXOError=0x00000011,XorResult=0x00000022\n"
              "ERROR: Board 0: Iteration 14: WriteBlock(1) VEXOError=0x00000033,XorResult=0x00000044\n"
              "ERROR: Board 0: Iteration 14: ReadBlock(2) VEXOError=0x00000055,XorResult=0x00000066\n");
    EXPECT_EQ(Board(b).Iteration, 42u);
}

// Codes outside 1 to 5 are printed with question marks and charged to the read slot. Each record
// has its own iteration, so each one counts.
TEST_F(DriverStep, CodesAreNamedAndChargedByTheirSlot) {
    uint32_t b = AddTestBoard({.mode = 1, .flags = TEST_BYDRIVER | 0x17});
    SetUpTest();
    lib->onTest = [](uint32_t, VEXOTestRequest& r) {
        const uint32_t codes[] = {0, 1, 2, 3, 4, 5, 9};
        r.pauseOrErrorCount = 7;
        for (uint32_t i = 0; i < 7; ++i) r.errors[i] = {codes[i], 0, 0, i};
    };
    ASSERT_EQ(BlockTestStep(*host, b, 32), 0);
    // The question marks are escaped because two of them before a parenthesis form a trigraph in
    // older language standards.
    const char* names[] = {"\?\?\?(0)",   "WriteBlock(1)", "ReadBlock(2)", "CompareBlock(3)",
                           "SetBlock(4)", "XorBlock(5)",   "\?\?\?(9)"};
    for (const char* n : names) EXPECT_EQ(CountLines(n), 1u) << n;
    EXPECT_EQ(Stats(b, SLOT_READ).Errors, 3u);  // codes 0, 2 and 9
    EXPECT_EQ(Stats(b, SLOT_WRITE).Errors, 1u);
    EXPECT_EQ(Stats(b, SLOT_COMPARE).Errors, 1u);
    EXPECT_EQ(Stats(b, SLOT_SET).Errors, 1u);
    EXPECT_EQ(Stats(b, SLOT_XOR).Errors, 1u);
}

TEST_F(DriverStep, AtMost256RecordsAreRead) {
    uint32_t b = AddTestBoard({.mode = 1, .flags = TEST_BYDRIVER | 0x17});
    SetUpTest();
    lib->onTest = [](uint32_t, VEXOTestRequest& r) {
        // The count may exceed the array, so the step has to cap it at the 256 entries before it
        // reads them. With 300 iterations each record names a different iteration inside the step
        // and counts as an error of its own.
        r.pauseOrErrorCount = 100000;
        for (uint32_t i = 0; i < VEXOTEST_MAX_ERRORS; ++i) r.errors[i] = {1, 0, 0, i};
    };
    ASSERT_EQ(BlockTestStep(*host, b, 300), 0);
    EXPECT_EQ(CountLines("WriteBlock(1)"), 256u);
    EXPECT_EQ(Stats(b, SLOT_WRITE).Errors, 256u);
}

// One error record, and whether it makes the step compare the data words. With TEST_STOPBYERROR
// the record's code and iteration do not matter; without it, it must be a read or compare (2 or 3)
// in iteration 31, the last of 32. TEST_READONLY and TEST_WRITEONLY suppress the comparison in
// both cases.
struct WordCompareCase {
    const char* name;
    uint32_t flags;
    uint32_t lastCode;
    uint32_t lastIteration;  // n = 32
    bool compared;
};

void PrintTo(const WordCompareCase& c, std::ostream* os) {
    *os << c.name;
}

class WordCompare : public BlockTestFixture, public ::testing::WithParamInterface<WordCompareCase> {};

TEST_P(WordCompare, ListsDifferingWordsWhenTheRulesAskForIt) {
    const WordCompareCase& c = GetParam();
    uint32_t b = AddTestBoard({.mode = 1, .flags = c.flags, .bufSize = 1024});
    SetUpTest();
    lib->onTest = [&c](uint32_t, VEXOTestRequest& r) {
        r.pauseOrErrorCount = 1;
        r.errors[0] = {c.lastCode, 1, 0, c.lastIteration};
        // The read data equal the written data but for words 5 to 44, so 40 words differ. The list
        // stops after 32, at word 5 + 31 = 36, and one closing line stands for the other 8.
        std::memcpy(r.readData, r.writeData, r.BufSize);
        for (uint32_t w = 5; w < 5 + 40; ++w) r.readData[4 * w] ^= 0xFF;  // 40 differing words
    };
    ASSERT_EQ(BlockTestStep(*host, b, 32), 0);
    size_t listed = CountLines(" : W 0x");
    EXPECT_EQ(listed, c.compared ? 32u : 0u);
    EXPECT_EQ(CountLines("... and others"), c.compared ? 1u : 0u);
    std::string file = BlockTestLog();
    EXPECT_EQ(file.find("ERROR: ... and others\r\n") != std::string::npos, c.compared);
    if (c.compared) {
        const uint8_t* p = Board(b).PatternBuffer.get();
        char want[80];
        // Word 5 lies at byte 20. The flip above hits its low byte, hence w ^ 0xFF as the value
        // read.
        uint32_t w = ReadU32(p + 20);
        std::snprintf(want, sizeof want, "0x00000005 : W 0x%08X != R 0x%08X ", w, w ^ 0xFF);
        EXPECT_EQ(TextsWith(" : W 0x").front(), want);
        EXPECT_EQ(TextsWith(" : W 0x").back().rfind("0x00000024 : W", 0), 0u);  // word 36 is the 32nd
        EXPECT_NE(file.find(std::string("ERROR: ") + std::string(want, std::strlen(want) - 1) + "\r\n"),
                  std::string::npos);
    }
}

constexpr uint32_t kDriver = TEST_BYDRIVER | 0x17;
// clang-format off
INSTANTIATE_TEST_SUITE_P(Rules, WordCompare, ::testing::Values(
    WordCompareCase{"stopByErrorAnyRecord", kDriver | TEST_STOPBYERROR, 1, 3, true},
    WordCompareCase{"stopByErrorLastCompare", kDriver | TEST_STOPBYERROR, 3, 0, true},
    WordCompareCase{"readInLastIteration", kDriver, 2, 31, true},
    WordCompareCase{"compareInLastIteration", kDriver, 3, 31, true},
    WordCompareCase{"readBeforeLastIteration", kDriver, 2, 30, false},
    WordCompareCase{"writeInLastIteration", kDriver, 1, 31, false},
    WordCompareCase{"readOnlySuppresses", kDriver | TEST_STOPBYERROR | TEST_READONLY, 2, 31, false},
    WordCompareCase{"writeOnlySuppresses", kDriver | TEST_STOPBYERROR | TEST_WRITEONLY, 3, 31, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(DriverStep, NoErrorsNoWordComparison) {
    uint32_t b = AddTestBoard({.mode = 1, .flags = kDriver | TEST_STOPBYERROR, .bufSize = 1024});
    SetUpTest();
    // The read data are changed and stop by error is set, but no record is reported: it takes a
    // record to start the word comparison.
    lib->onTest = [](uint32_t, VEXOTestRequest& r) { r.readData[0] ^= 1; };
    ASSERT_EQ(BlockTestStep(*host, b, 32), 0);
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(BlockTestLog(), "");
}

TEST_F(DriverStep, TimeOutAfter60sEndsTheTestWithoutAddingIterations) {
    uint32_t b = AddTestBoard({.mode = 1, .flags = kDriver});
    SetUpTest();
    Board(b).Iteration = 64;
    // The first request is not completed. InstantWaits turns the 60 s into an immediate time-out,
    // and the 32 iterations are not added, so 64 stays 64.
    lib->lost = {1};
    EXPECT_EQ(BlockTestStep(*host, b, 32), 1);
    EXPECT_EQ(InstantWaits::Asked(), std::vector<uint32_t>{kVEXOTestTimeoutMs});
    EXPECT_EQ(kVEXOTestTimeoutMs, 60000u);
    EXPECT_EQ(Board(b).Iteration, 64u);
    EXPECT_EQ(lib->Calls().size(), 1u);  // no interrupt after a failed step
    auto texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Timeout of execute VEXOTEST on board 0 ");
    EXPECT_EQ(levels[0], static_cast<uint32_t>(LOG_ERROR));
}

TEST_F(DriverStep, RefusedRequestEndsTheTest) {
    uint32_t b = AddTestBoard({.mode = 1, .flags = kDriver});
    SetUpTest();
    lib->refuse[VEXOIOCTL_VEXOTEST_BYDRIVER] = 0x1234;
    EXPECT_EQ(BlockTestStep(*host, b, 32), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Can't execute VEXOTEST on board 0, returns 4660 (0x1234) "});
    EXPECT_EQ(Board(b).Iteration, 0u);
}

// The iterations are added once the test request has completed, so a failing interrupt request
// ends the test but leaves the 32 counted.
TEST_F(DriverStep, InterruptRequestFailuresEndTheTest) {
    uint32_t b = AddTestBoard({.mode = 1, .flags = kDriver});
    SetUpTest();
    lib->refuse[VEXOIOCTL_SETHOSTTOCPUINT] = 3;
    EXPECT_EQ(BlockTestStep(*host, b, 32), 1);
    EXPECT_TRUE(Logged("Can't set int to board 0, returns 3 (0x0003) "));
    EXPECT_EQ(Board(b).Iteration, 32u);  // the step itself completed

    lib->refuse.clear();
    // Calls are numbered over the whole test: the first step made 1 and 2, the second makes 3 for
    // the test and 4 for its interrupt.
    lib->lost = {4};  // the second step's interrupt request
    ClearLines();
    EXPECT_EQ(BlockTestStep(*host, b, 32), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Timeout of set int to board 0 "});
}

// In mode 2 each step fills the pattern anew with rising words that start at Iteration * BufSize:
// 0 to 255 in the first step, 32 * 1024 = 32768 to 33023 in the second. Byte 1020 is where the
// last of the 256 words begins.
TEST_F(DriverStep, L2StepRenewsThePatternAndRaisesNoInterrupt) {
    uint32_t b =
        AddTestBoard({.mode = 2, .flags = kDriver, .bufSize = 1024, .bufferAddr = 0, .bufferSize = 262144});
    SetUpTest();
    std::vector<uint32_t> firstWords;
    lib->onTest = [&firstWords](uint32_t, VEXOTestRequest& r) {
        firstWords.push_back(ReadU32(r.writeData));
        firstWords.push_back(ReadU32(r.writeData + 1020));
    };
    ASSERT_EQ(BlockTestStep(*host, b, 32), 0);
    ASSERT_EQ(BlockTestStep(*host, b, 32), 0);
    EXPECT_EQ(firstWords, (std::vector<uint32_t>{0, 255, 32 * 1024, 32 * 1024 + 255}));
    EXPECT_EQ(lib->CountOf(VEXOIOCTL_SETHOSTTOCPUINT), 0u);
}

// With these flags a cycle makes five requests, so three cycles and the closing interrupt are 3 *
// 5 + 1 = 16 calls.
TEST_F(DriverStep, HostRunStepRunsNCyclesThenTheInterrupt) {
    uint32_t b = AddTestBoard({.mode = 1, .flags = TEST_BYAPPL | 0x17});
    SetUpTest();
    ASSERT_EQ(BlockTestStep(*host, b, 3), 0);
    auto calls = lib->Calls();
    ASSERT_EQ(calls.size(), 16u);
    EXPECT_EQ(calls.back().code, VEXOIOCTL_SETHOSTTOCPUINT);
    EXPECT_EQ(lib->CountOf(VEXOIOCTL_VEXOTEST_BYDRIVER) + lib->CountOf(VEXOIOCTL_VEXOTEST), 0u);
    EXPECT_EQ(Board(b).Iteration, 3u);
}

TEST_F(DriverStep, HostRunStepStopsAtTheFirstFailingCycle) {
    uint32_t b = AddTestBoard({.mode = 1, .flags = TEST_BYAPPL | 0x17});
    SetUpTest();
    // Five requests of the first cycle and two of the second make 7. The failing cycle is counted,
    // so Iteration is 2, whereas a failed step run by the library adds nothing. The closing
    // interrupt is left out.
    lib->lost = {7};  // second cycle, second operation
    EXPECT_EQ(BlockTestStep(*host, b, 5), 1);
    EXPECT_EQ(lib->Calls().size(), 7u);
    EXPECT_EQ(Board(b).Iteration, 2u);
}

// The first word is again Iteration * BufSize: 0, then 1 * 64. The buffer holds sixteen words, so
// byte 60 of the board's memory begins the last one, 64 + 15 = 79.
TEST_F(DriverStep, HostRunL2StepsWriteTheRenewedPattern) {
    uint32_t b =
        AddTestBoard({.mode = 2, .flags = TEST_BYAPPL, .bufSize = 64, .bufferAddr = 0, .bufferSize = 262144});
    SetUpTest();
    ASSERT_EQ(BlockTestStep(*host, b, 1), 0);  // Iteration 0 -> words 0..15
    ASSERT_EQ(BlockTestStep(*host, b, 1), 0);  // Iteration 1 -> words 64..79
    EXPECT_EQ(ReadU32(lib->Memory(b).data()), 64u);
    EXPECT_EQ(ReadU32(lib->Memory(b).data() + 60), 79u);
    EXPECT_TRUE(Texts().empty());
}

}  // namespace
}  // namespace bttest
