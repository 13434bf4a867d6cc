// Many writers on the same two slots while their blocks fill again and again: writers wait
// for each other (also while a full block goes to the file), and nothing is lost or torn.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log/log_api.h"
#include "log/log_line.h"
#include "log/log_sinks.h"
#include "log_test_clock.h"
#include "support/temp_dir.h"

namespace {

TEST(SlotContention, LongLinesFromManyThreadsArriveWholeAndInOrder) {
    testsupport::TempDir dir{true};
    logtest::FakeClock clock{100};
    LogSetConsoleWriter([](const void*, size_t) {}, false);
    LogInitConsole();
    LogOpen(kLogSlotHost, "PC.log");
    LogOpen(kLogSlotAll, "XXX.XXX.XXX.XXX.log");
    LogOpen(1, "Board1.log");

    constexpr int kThreads = 8;
    constexpr int kLines = 500;
    const std::string pad(880, 'p');  // about 140 lines fill a block
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it; pad may be a reference since it
        // outlives the join below.
        threads.emplace_back([t, &pad] {
            for (int i = 0; i < kLines; ++i) {
                // Odd threads log as the host and even ones as board 1, so both ways of logging
                // compete for the all-lines slot. Both pad the number to four digits; for the
                // board, 10007 loses its first digit and gives "0007".
                if (t % 2)
                    LogPrintf(3, 1, "f", "T%d L%04d %s", t, i, pad.c_str());
                else
                    LogLine(0, "f", 0x10, 0, 0, 3, 1,
                            ("T" + std::to_string(t) + " L" + std::to_string(10000 + i).substr(1) + " " + pad)
                                .c_str());
            }
        });
    }
    // Every writer must be done before closing, or its late lines would be missing from the count.
    for (auto& th : threads) th.join();
    LogCloseAll();
    LogSetConsoleWriter(nullptr, false);

    std::istringstream all(testsupport::ReadFile("XXX.XXX.XXX.XXX.log"));
    std::map<int, int> next;
    std::string line;
    int count = 0;
    while (std::getline(all, line)) {
        // "T0 L0000" is 8 characters, then a blank, the pad and the CR; getline has removed the
        // LF.
        ASSERT_EQ(line.size(), kLogPrefixLength + 8 + 1 + pad.size() + 1) << line.substr(0, 80);
        int t = 0, i = 0;
        ASSERT_EQ(std::sscanf(line.c_str() + kLogPrefixLength, "T%d L%d", &t, &i), 2);
        ASSERT_EQ(line.substr(line.size() - 1 - pad.size()), pad + "\r");
        // The order is checked per thread only, since threads may interleave freely. A new map
        // entry starts at 0, the number of each thread's first line.
        EXPECT_EQ(i, next[t]) << "thread " << t;
        next[t] = i + 1;
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
    size_t boardLines = 0;
    std::istringstream board(testsupport::ReadFile("Board1.log"));
    while (std::getline(board, line)) ++boardLines;
    // Four even threads with 500 lines each give 2000.
    EXPECT_EQ(boardLines, static_cast<size_t>(kThreads / 2 * kLines));
}

}  // namespace
