// Console output switched off while the boards' receive fifos are too full, and on again when
// the last of them is back to normal. Two boards flood the host steadily; the test stops
// reading the program's output for a while, so that the console write blocks, the fifos of
// both boards grow beyond their high mark, and both report a big fifo before either drains.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "vexoio_run.h"

namespace bringup {
namespace {

const std::string kOff = "\r\n\r\nDISABLE output debug to console windows, very fast debug data\r\n\r\n\r\n";
const std::string kOn = "\r\n\r\nENABLE output debug to console windows, debug data speed normal\r\n\r\n\r\n";

// Numbers of the flood texts ("Flood N of M") in a board's log, in file order.
std::vector<uint32_t> FloodNumbers(const std::vector<LogLine>& lines) {
    std::vector<uint32_t> numbers;
    for (const LogLine& l : lines)
        if (l.text.rfind("Flood ", 0) == 0)
            numbers.push_back(static_cast<uint32_t>(std::stoul(l.text.substr(6))));
    return numbers;
}

TEST(ConsoleSwitch, OffWhileAnyFifoIsBigOnWhenTheLastIsNormal) {
#ifdef _WIN32
    GTEST_SKIP()
        << "the stall needs a console write that blocks on a full pipe within the pause; wine's pipes "
           "buffer otherwise (the switch itself is tested in-process)";
#endif
    VexoioRun run;
    // 4 texts per millisecond and board: far below what the host takes while its output is
    // read, far above what it takes while its console write is blocked.
    const std::string flood = "FloodCount=1000000\nFloodBurst=4\nFloodPeriodMs=1\n";
    run.SetBench("[Bench]\nHeartbeatMs=0\nRxFifoHigh=65536\nRxFifoLow=16384\n[Pci1]\nCpu=1\n[Board0]\n" +
                 flood + "[Board1]\n" + flood);
    const std::string out = FirmwareFile("vexo_demo.out");
    ASSERT_TRUE(run.Start({"outfile=" + out, "outfile=" + out}));
    // Bring-up is over (the main thread is quiet in the run loop) and both boards flood.
    ASSERT_TRUE(run.WaitForOutput("Success start connecting to board 1 (index=1)")) << run.Output();
    ASSERT_TRUE(run.WaitForOutput("INFO :1,0:HPI  :")) << run.Output();
    ASSERT_TRUE(run.WaitUntil([](const std::string& output) {
        for (const LogLine& l : ParseLines(output))
            if (l.board == "1,0" && l.text.rfind("Flood 50 ", 0) == 0) return true;
        return false;
    })) << run.Output();
    std::string before = run.Output();
    ASSERT_EQ(before.find("Very big Rx fifo"), std::string::npos) << "the host fell behind before the stall";

    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_TRUE(run.WaitForOutput(kOn, 10000)) << run.Output().substr(0, 4000);
    ASSERT_TRUE(run.WaitForOutput("Rx fifo size normal for board", 10000));
    ASSERT_TRUE(run.WaitForOutput("Flood", 10000));
    platform::ProcessOutcome r = run.Finish();
    ASSERT_TRUE(EndedWith(r, 0));

    // Console: one banner each way, nothing at all between them; the first board's big fifo
    // is reported just before the first, the last board's normal fifo just after the second.
    ASSERT_EQ(CountOf(r.out, kOff), 1u);
    ASSERT_EQ(CountOf(r.out, kOn), 1u);
    size_t off = r.out.find(kOff);
    size_t on = r.out.find(kOn);
    EXPECT_EQ(on, off + kOff.size()) << "console lines between the banners";
    std::vector<LogLine> head = ParseLines(r.out.substr(0, off));
    std::vector<LogLine> tail = ParseLines(r.out.substr(on + kOn.size()));
    ASSERT_FALSE(head.empty());
    ASSERT_FALSE(tail.empty());
    EXPECT_EQ(head.back().level, "ERROR");
    EXPECT_EQ(head.back().text.rfind("Very big Rx fifo size for board ", 0), 0u) << head.back().raw;
    EXPECT_EQ(tail.front().level, "INFO ");
    EXPECT_EQ(tail.front().text.rfind("Rx fifo size normal for board ", 0), 0u) << tail.front().raw;
    EXPECT_EQ(CountLines(head, "Rx fifo size normal"), 0);
    EXPECT_EQ(CountLines(tail, "Rx fifo"), 1);

    // The files: both boards went big before either was normal again; the console showed the
    // first big and the last normal.
    std::vector<LogLine> pc = run.Log("PC.log");
    std::vector<int> big = {FindLine(pc, "Very big Rx fifo size for board 0"),
                            FindLine(pc, "Very big Rx fifo size for board 1")};
    std::vector<int> normal = {FindLine(pc, "Rx fifo size normal for board 0"),
                               FindLine(pc, "Rx fifo size normal for board 1")};
    for (int i : {0, 1}) {
        ASSERT_GE(big[i], 0) << "board " << i;
        ASSERT_GE(normal[i], 0) << "board " << i;
    }
    EXPECT_EQ(CountLines(pc, "Rx fifo"), 4);
    EXPECT_LT(std::max(big[0], big[1]), std::min(normal[0], normal[1]));
    EXPECT_EQ(head.back().raw, pc[std::min(big[0], big[1])].raw);
    EXPECT_EQ(tail.front().raw, pc[std::max(normal[0], normal[1])].raw);

    // The files kept every line the host was given: the flood texts of each board without a
    // gap, far more of them than the console showed.
    std::vector<LogLine> console = LayoutLines(ParseLines(r.out));
    for (int b : {0, 1}) {
        std::vector<uint32_t> numbers = FloodNumbers(run.Log("Board" + std::to_string(b) + ".log"));
        ASSERT_FALSE(numbers.empty());
        for (size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], i + 1) << "board " << b;
        std::vector<LogLine> shown;
        for (const LogLine& l : console)
            if (l.board == std::to_string(b) + ",0") shown.push_back(l);
        EXPECT_LT(FloodNumbers(shown).size(), numbers.size()) << "board " << b;
    }
    // Everything the console showed is in the all-lines file.
    std::vector<std::string> shown = SortedRaw(console), all = SortedRaw(run.Log("XXX.XXX.XXX.XXX.log"));
    EXPECT_TRUE(std::includes(all.begin(), all.end(), shown.begin(), shown.end()));
}

}  // namespace
}  // namespace bringup
