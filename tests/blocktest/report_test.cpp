// The batch report in the log and in "BlockTest.log", and the reset of the batch counters.
#include <filesystem>

#include "block_test_fixture.h"

namespace bttest {
namespace {

class Report : public BlockTestFixture {
  protected:
    // TestSize has to be in place before SetUpTest, because set-up derives IterationsPerBatch from
    // it: 16777216 / 4096 gives 4096 iterations.
    uint32_t Prepare(uint32_t bufSize, uint32_t testSize) {
        host->options.global.TestSize = testSize;
        uint32_t b = AddTestBoard({.mode = 1, .bufSize = bufSize, .bufferSize = 262144});
        SetUpTest();
        return b;
    }
    // Over 4096 iterations the sums average to 819200 / 4096 = 200 counts and 2048 / 4096 = 0.5 ms
    // per buffer. A Mb holds 256 such buffers, so the minimum becomes 100 * 256 = 25600 and the
    // time 128 ms. A buffer holds 1024 four-byte accesses, which gives 100 / 1024 = 0.0977 and
    // 0.488 us.
    void SetWorkedExampleRead(uint32_t b) {
        BlockStats& s = Stats(b, SLOT_READ);
        s.PerformMin = 100;
        s.PerformMax = 300;
        s.PerformSum = 819200;
        s.TimeSum = 2048;
    }
};

TEST_F(Report, WorkedExampleByteForByte) {
    uint32_t b = Prepare(4096, 16777216);
    ASSERT_EQ(Board(b).IterationsPerBatch, 4096u);
    SetWorkedExampleRead(b);
    BlockTestReport(*host, b);

    // The captured lines are read directly here, not through Texts, so their lock is held.
    std::lock_guard<std::mutex> g(linesLock);
    ASSERT_EQ(lines.size(), 5u);
    auto text = [this](size_t i) { return lines[i].substr(kLogPrefixLength); };
    EXPECT_EQ(text(0), "Board 0, 16777216 bytes data dispatched \r\n");
    EXPECT_EQ(
        text(1),
        "    READ PerformCount per Mb     (Min=025600,Max=076800,Avr=051200) RING3 0128.00 ms per Mb \r\n");
    EXPECT_EQ(text(2),
              "    READ PerformCount per Buffer (Min=000100,Max=000300,Avr=000200) RING3 0000.50 ms per "
              "Buffer \r\n");
    EXPECT_EQ(text(3),
              "    READ PerformCount per Access (Min=0.0977,Max=0.2930,Avr=0.1953) RING3 000.488 us per "
              "Access  \r\n");
    EXPECT_EQ(text(4), " \r\n");
    for (uint32_t level : levels) EXPECT_EQ(level, static_cast<uint32_t>(LOG_INFO));

    // The file drops the blanks that the log has before its line ends. It closes a slot's block
    // with one empty line and the report with another, hence two at the end.
    EXPECT_EQ(
        BlockTestLog(),
        "Board 0, 16777216 bytes data dispatched\r\n"
        "    READ PerformCount per Mb     (Min=025600,Max=076800,Avr=051200) RING3 0128.00 ms per Mb\r\n"
        "    READ PerformCount per Buffer (Min=000100,Max=000300,Avr=000200) RING3 0000.50 ms per Buffer\r\n"
        "    READ PerformCount per Access (Min=0.0977,Max=0.2930,Avr=0.1953) RING3 000.488 us per Access\r\n"
        "\r\n"
        "\r\n");
}

TEST_F(Report, ProductsAreFormedInFull) {
    // One iteration per batch (16 / 16), so the average equals the sum. A 32-bit product would
    // wrap to 4294901760, and the zero-padded field width must not cut longer numbers.
    uint32_t b = Prepare(16, 16);
    BlockStats& s = Stats(b, SLOT_XOR);
    s.PerformMin = 0xFFFFFFFF;
    s.PerformMax = 0xFFFFFFFF;
    s.PerformSum = 0xFFFFFFFF;
    BlockTestReport(*host, b);
    // 4294967295 * 1048576 / 16
    EXPECT_TRUE(
        Logged("     XOR PerformCount per Mb     (Min=281474976645120,Max=281474976645120,"
               "Avr=281474976645120) RING3 0000.00 ms per Mb "));
    EXPECT_TRUE(Logged("     XOR PerformCount per Buffer (Min=4294967295,Max=4294967295,Avr=4294967295)"));
}

TEST_F(Report, SlotWithErrorsIsReportedAtErrorLevelWithItsErrorsLineFirst) {
    uint32_t b = Prepare(4096, 16777216);
    SetWorkedExampleRead(b);
    BlockStats& w = Stats(b, SLOT_WRITE);
    w.PerformMin = w.PerformMax = 50;
    w.PerformSum = 50 * 4096;
    w.Errors = 3;
    BlockTestReport(*host, b);

    auto texts = Texts();
    ASSERT_EQ(texts.size(), 9u);
    EXPECT_EQ(texts[4], "   WRITE Errors count: 3 of 4096 ");
    EXPECT_EQ(texts[5].rfind("   WRITE PerformCount per Mb     (Min=012800,Max=012800,Avr=012800)", 0), 0u);
    EXPECT_EQ(texts[7].rfind("   WRITE PerformCount per Access", 0), 0u);
    // Index 0 is the board line, 1 to 3 the READ block, 4 to 7 the WRITE block and 8 the closing
    // blank line. Errors in one slot raise the level of that slot's lines only.
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(levels[i], static_cast<uint32_t>(i >= 4 && i <= 7 ? LOG_ERROR : LOG_INFO)) << texts[i];
    EXPECT_NE(BlockTestLog().find(
                  "per Access\r\n\r\n   WRITE Errors count: 3 of 4096\r\n   WRITE PerformCount per Mb"),
              std::string::npos);
}

TEST_F(Report, SlotsWithoutOperationsAreLeftOut) {
    uint32_t b = Prepare(4096, 16777216);
    // PerformSum stays 0 here, yet SET is reported: a zero sum alone does not drop a slot.
    Stats(b, SLOT_SET).PerformMax = 1;
    Stats(b, SLOT_SET).PerformMin = 1;
    Stats(b, SLOT_COMPARE).Errors = 2;  // no operation with a PerformCount: still left out
    BlockTestReport(*host, b);
    auto texts = Texts();
    ASSERT_EQ(texts.size(), 5u);
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(texts[i].rfind("     SET ", 0), 0u) << texts[i];
}

TEST_F(Report, NoIterationsPerBatchPrintsZeroAverages) {
    // TestSize is smaller than one buffer, so 1024 / 4096 rounds down to 0 iterations and the
    // averages per buffer and per access print as zero. The averages per Mb use TestSize as
    // divisor instead: 100 * 1048576 / 1024 = 102400.
    uint32_t b = Prepare(4096, 1024);
    ASSERT_EQ(Board(b).IterationsPerBatch, 0u);
    BlockStats& s = Stats(b, SLOT_READ);
    s.PerformMin = 100;
    s.PerformMax = 100;
    s.PerformSum = 100;
    s.TimeSum = 4;
    BlockTestReport(*host, b);
    auto texts = Texts();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], "Board 0, 1024 bytes data dispatched ");
    EXPECT_EQ(texts[1],
              "    READ PerformCount per Mb     (Min=025600,Max=025600,Avr=102400) RING3 4096.00 ms per Mb ");
    EXPECT_EQ(
        texts[2],
        "    READ PerformCount per Buffer (Min=000100,Max=000100,Avr=000000) RING3 0000.00 ms per Buffer ");
    EXPECT_EQ(
        texts[3],
        "    READ PerformCount per Access (Min=0.0977,Max=0.0977,Avr=0.0000) RING3 000.000 us per Access  ");
}

TEST_F(Report, ResetClearsTheBatchAndLeavesEmptySlotsOutAgain) {
    uint32_t b = Prepare(4096, 16777216);
    SetWorkedExampleRead(b);
    Stats(b, SLOT_READ).Errors = 1;
    Board(b).Iteration = 4100;
    // Batches counts toward BatchLimit over the whole run, so it has to survive the reset that
    // takes Iteration back to 0.
    Board(b).Batches = 7;
    BlockTestReport(*host, b);
    BlockTestResetBatch(*host, b);
    for (const BlockStats& s : Board(b).Stats) {
        // Starting from the largest value lets the first measured count become the minimum.
        EXPECT_EQ(s.PerformMin, 0xFFFFFFFFu);
        EXPECT_EQ(s.PerformSum | s.PerformMax | s.TimeSum | s.Errors, 0u);
    }
    EXPECT_EQ(Board(b).Iteration, 0u);
    EXPECT_EQ(Board(b).Batches, 7u);
    ClearLines();
    BlockTestReport(*host, b);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Board 0, 16777216 bytes data dispatched ", " "}));
}

TEST_F(Report, UnopenableFileLeavesTheReportInTheLog) {
    uint32_t b = Prepare(4096, 16777216);
    // A directory that already has the log's name makes opening it as a file fail.
    std::filesystem::create_directory(dir.file("BlockTest.log"));
    SetWorkedExampleRead(b);
    BlockTestReport(*host, b);
    EXPECT_EQ(Texts().size(), 5u);
}

}  // namespace
}  // namespace bttest
