/*
 * Checks where a logged line goes and when it gets there: the host file, a board's file, the file
 * for all lines and the console. The files are read back between log calls, so a test can tell
 * lines still held in a slot's buffer from those already written. Time moves only when a test sets
 * the fake tick, which makes the idle flush exact to the millisecond. Console bytes collect in one
 * global string behind a mutex, because log calls may come from several threads.
 */
#include "log/log_sinks.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log/log_api.h"
#include "log/log_line.h"
#include "log_test_clock.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFile;

std::mutex g_consoleMutex;
std::string g_console;

// Appends by length, not up to a terminator. Output may arrive in several pieces, which join here
// in the order they came.
void CaptureConsole(const void* bytes, size_t n) {
    std::lock_guard<std::mutex> g(g_consoleMutex);
    g_console.append(static_cast<const char*>(bytes), n);
}

// Each test runs in a fresh directory with a fake clock and a captured console.
class Sinks : public ::testing::Test {
  protected:
    void SetUp() override { Start(false); }
    void TearDown() override {
        // Closing comes first: it can still write to the console, as the colour reset does, and
        // the files should be closed before the temporary directory goes.
        LogCloseAll();
        LogSetConsoleWriter(nullptr, false);
    }
    void Start(bool terminal) {
        // Cleared without the lock, so Start may only run while no other thread logs.
        g_console.clear();
        LogSetConsoleWriter(&CaptureConsole, terminal);
        LogInitConsole();
        LogOpen(kLogSlotHost, "PC.log");
        LogOpen(kLogSlotAll, "XXX.XXX.XXX.XXX.log");
    }
    std::string Console() {
        std::lock_guard<std::mutex> g(g_consoleMutex);
        return g_console;
    }
    testsupport::TempDir dir{true};
    logtest::FakeClock clock{100};
};

// The limit is exclusive: after 3000 ms the line is still in memory, and after 3001 ms it is
// written to the host file and the all log alike.
TEST_F(Sinks, LinesStayBufferedUntilIdleForMoreThanThreeSeconds) {
    LogString(3, 1, "f", "one");
    LogFlushIdle();
    EXPECT_EQ(ReadFile("PC.log"), "");
    clock.Advance(kLogIdleFlushMs);  // exactly 3000 ms: not yet
    LogFlushIdle();
    EXPECT_EQ(ReadFile("PC.log"), "");
    clock.Advance(1);
    LogFlushIdle();
    EXPECT_NE(ReadFile("PC.log").find("one"), std::string::npos);
    EXPECT_NE(ReadFile("XXX.XXX.XXX.XXX.log").find("one"), std::string::npos);
}

TEST_F(Sinks, IdleFlushRestartsTheIdleTimeEvenWithoutPendingLines) {
    clock.Advance(5000);
    LogFlushIdle();  // nothing pending, but the idle time starts again here
    LogString(3, 1, "f", "late");
    clock.Advance(2000);
    // The idle time is 2000 ms, counted from the earlier flush call. Counted from the start it
    // would be 7000 ms and the line would be written.
    LogFlushIdle();
    EXPECT_EQ(ReadFile("PC.log"), "");
}

TEST_F(Sinks, IdleFlushAcrossTickWrapAround) {
    logtest::g_fakeTick = 0xFFFFF000u;
    LogOpen(kLogSlotHost, "PC.log");
    LogString(3, 1, "f", "wrap");
    logtest::g_fakeTick = 0xFFFFF000u + 3001;  // wraps past zero
    LogFlushIdle();
    EXPECT_NE(ReadFile("PC.log").find("wrap"), std::string::npos);
}

TEST_F(Sinks, FullBufferWritesTheWholeBlockFirst) {
    std::string text(900, 'a');
    // 54 + 900 + 2 makes 956 bytes for each line.
    const size_t lineLength = kLogPrefixLength + text.size() + 2;
    size_t total = 0;
    // Stops when one more line would not fit; a line that fills the buffer exactly still counts as
    // fitting.
    while (total + lineLength <= kLogSlotBufferSize) {
        EXPECT_EQ(static_cast<size_t>(LogString(3, 1, "f", text.c_str())), lineLength);
        total += lineLength;
    }
    EXPECT_EQ(ReadFile("PC.log").size(), 0u);
    // Marks the last line without changing its length.
    text.back() = 'z';
    LogString(3, 1, "f", text.c_str());  // does not fit in the rest of the buffer
    // The line that does not fit pushes out the earlier ones as a block of whole lines, then waits
    // in the emptied buffer until the close.
    EXPECT_EQ(ReadFile("PC.log").size(), total);
    LogCloseAll();
    std::string all = ReadFile("PC.log");
    EXPECT_EQ(all.size(), total + lineLength);
    EXPECT_EQ(all.substr(all.size() - 3), "z\r\n");
}

TEST_F(Sinks, ReopenWritesPendingLinesToTheOldFileAndStartsEmpty) {
    LogOpen(3, "first.log");
    // Board byte 0x30 has 3 in its high four bits, which selects slot 3.
    LogLine(0, "f", 0x30, 1, 0, 3, 1, "to first");
    LogOpen(3, "second.log");
    // Nothing closed or flushed the slot in between, so the second LogOpen itself wrote the
    // pending line.
    EXPECT_NE(ReadFile("first.log").find("to first"), std::string::npos);
    LogLine(0, "f", 0x30, 1, 0, 3, 1, "to second");
    LogCloseAll();
    EXPECT_EQ(ReadFile("first.log").find("to second"), std::string::npos);
    EXPECT_NE(ReadFile("second.log").find("to second"), std::string::npos);
}

TEST_F(Sinks, ReopenTruncatesAnExistingFile) {
    testsupport::WriteFile("Board1.log", "old contents\r\n");
    LogOpen(1, "Board1.log");
    // Read before any line is logged: opening alone empties the file.
    EXPECT_EQ(ReadFile("Board1.log"), "");
}

TEST_F(Sinks, BoardLinesGoToTheirSlotAndTheAllLog) {
    LogOpen(2, "Board2.log");
    LogLine(0, "f", 0x21, 1, 0, 3, 1, "board two");
    // Slot 5 has no file, so the all log is the only file to receive this line.
    LogLine(0, "f", 0x51, 1, 0, 3, 1, "board five, not open");
    LogString(3, 1, "f", "host");
    LogCloseAll();
    std::string b2 = ReadFile("Board2.log"), pc = ReadFile("PC.log"), all = ReadFile("XXX.XXX.XXX.XXX.log");
    EXPECT_NE(b2.find("board two"), std::string::npos);
    EXPECT_EQ(b2.find("host"), std::string::npos);
    EXPECT_EQ(pc.find("board"), std::string::npos);
    EXPECT_NE(pc.find("host"), std::string::npos);
    for (const char* t : {"board two", "board five", "host"}) EXPECT_NE(all.find(t), std::string::npos) << t;
}

// A failed open costs only that slot: a line for board 4 is still accepted and the all log keeps
// it.
TEST_F(Sinks, UncreatableFileLeavesSlotClosed) {
    LogOpen(4, "no-such-dir/Board4.log");
    LogLine(0, "f", 0x40, 1, 0, 3, 1, "dropped for slot 4");
    LogCloseAll();
    EXPECT_NE(ReadFile("XXX.XXX.XXX.XXX.log").find("dropped for slot 4"), std::string::npos);
}

// A banner marks a change of state. Output is on after the start, so the first false prints a
// banner and the second prints nothing. Lines logged while output is off still reach the files.
TEST_F(Sinks, BannersOncePerSwitchAndNeverInFiles) {
    LogConsoleOutput(false);
    LogConsoleOutput(false);
    LogString(3, 1, "f", "silent");
    LogConsoleOutput(true);
    LogConsoleOutput(true);
    std::string out = Console();
    const std::string off =
        "\r\n\r\nDISABLE output debug to console windows, very fast debug data\r\n\r\n\r\n";
    const std::string on =
        "\r\n\r\nENABLE output debug to console windows, debug data speed normal\r\n\r\n\r\n";
    EXPECT_EQ(out, off + on);  // not a terminal: no attributes, one banner each, no line
    LogCloseAll();
    EXPECT_EQ(ReadFile("PC.log").find("ENABLE"), std::string::npos);
    EXPECT_NE(ReadFile("PC.log").find("silent"), std::string::npos);
}

TEST_F(Sinks, TerminalGetsColoursByLevelAndTheResetAtClose) {
    // SetUp started the log without a terminal, so it is closed and started again with one.
    LogCloseAll();
    Start(true);
    LogString(1, 1, "f", "e");
    LogString(2, 1, "f", "w");
    LogString(3, 1, "f", "i");
    LogString(4, 1, "f", "d");
    LogString(9, 1, "f", "q");
    LogConsoleOutput(false);
    LogCloseAll();
    std::string out = Console();
    std::vector<std::string> expectedOrder = {"\x1b[91m",
                                              "e\r\n",
                                              "\x1b[95m",
                                              "w\r\n",
                                              "\x1b[92m",
                                              "i\r\n",
                                              "\x1b[37m",
                                              "d\r\n",
                                              "\x1b[97m",
                                              "q\r\n",
                                              "\x1b[91m\r\n\r\nDISABLE",
                                              "\x1b[0m"};
    // Each search begins behind the last find, so the pieces must come in this order, while other
    // text such as the line prefix may stand between them.
    size_t pos = 0;
    for (const auto& piece : expectedOrder) {
        size_t found = out.find(piece, pos);
        ASSERT_NE(found, std::string::npos) << "missing " << piece;
        pos = found + piece.size();
    }
}

TEST_F(Sinks, NoEscapeCodesWithoutTerminal) {
    // Takes in levels 0, 5 and 6, which the colour test leaves out.
    for (int level = 0; level < 7; ++level) LogString(level, 1, "f", "x");
    LogConsoleOutput(false);
    LogConsoleOutput(true);
    LogCloseAll();
    EXPECT_EQ(Console().find('\x1b'), std::string::npos);
}

TEST_F(Sinks, EveryLineOnDiskAfterCloseAll) {
    LogOpen(0, "Board0.log");
    for (int i = 0; i < 5000; ++i) {
        LogPrintf(3, i, "f", "host %d", i);
        // Board byte 0x00 means board 0 and goes to Board0.log; the host is 0x0B.
        LogLine(0, "f", 0x00, static_cast<uint32_t>(i), 0, 3, 1, "board");
    }
    LogCloseAll();
    std::string pc = ReadFile("PC.log");
    EXPECT_NE(pc.find("host 0\r\n"), std::string::npos);
    EXPECT_NE(pc.find("host 4999\r\n"), std::string::npos);
    size_t boardLines = 0;
    std::string b0 = ReadFile("Board0.log");
    // Searches for the text together with its \r\n, so a line cut off before its end is not
    // counted.
    for (size_t p = b0.find("board\r\n"); p != std::string::npos; p = b0.find("board\r\n", p + 1))
        ++boardLines;
    EXPECT_EQ(boardLines, 5000u);
}

// Several threads write at once: every line arrives whole, once, and in each thread's order.
TEST_F(Sinks, ConcurrentWritersLoseAndInterleaveNothing) {
    LogOpen(1, "Board1.log");
    constexpr int kThreads = 4;
    constexpr int kLines = 3000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // Odd threads use the formatting call and even ones pass finished text, so both
                // ways in compete for the same all log.
                if (t % 2)
                    LogPrintf(3, 1, "f", "T%d L%06d %s", t, i, "payload-payload-payload");
                else
                    LogLine(0, "f", 0x10, 0, 0, 3, 1,
                            ("T" + std::to_string(t) + " L" + std::to_string(i)).c_str());
                if (i % 500 == 0) LogFlushIdle();
            }
        });
    }
    for (auto& th : threads) th.join();
    LogCloseAll();

    std::istringstream all(ReadFile("XXX.XXX.XXX.XXX.log"));
    std::map<int, int> next;
    std::string line;
    int count = 0;
    while (std::getline(all, line)) {
        ASSERT_FALSE(line.empty());
        // getline removes the \n and leaves the \r, so a torn line shows as a wrong last
        // character.
        ASSERT_EQ(line.back(), '\r') << line;
        ASSERT_GT(line.size(), kLogPrefixLength);
        ASSERT_EQ(line.substr(0, 6), "INFO :") << line;
        int t = 0, i = 0;
        // %d reads L000007 and L7 both as decimal 7, so one pattern serves both kinds of line.
        ASSERT_EQ(std::sscanf(line.c_str() + kLogPrefixLength, "T%d L%d", &t, &i), 2) << line;
        // A thread not seen yet starts at 0 in the map. A lost, repeated or swapped line breaks
        // the match.
        EXPECT_EQ(i, next[t]) << "thread " << t;
        next[t] = i + 1;
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines);
}

}  // namespace
