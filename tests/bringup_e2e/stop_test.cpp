// The ways a run ends: Escape from a pipe, SIGTERM, SIGINT and a hang-up (the terminal or the
// session closed) in the run loop, a signal during a long bring-up wait, and a console that
// stops reading (`vexoio | head`) before the stop request. Each ends with the teardown (the boards disconnected and
// cleared) and flushed, complete log files. Board 1's disconnect and clear complete with
// marker words, so that the teardown's requests show in the log; board 0 stays silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "vexoio_run.h"

namespace bringup {
namespace {

enum class Stop { Escape, Term, Int, Hup };

struct StopCase {
    const char* name;
    Stop how;
};
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

void StopRun(VexoioRun& run, Stop how) {
    switch (how) {
        case Stop::Escape:
            run.Keys("\x1b");
            break;
        case Stop::Term:
            run.Signal(platform::ChildProcess::SigTerm());
            break;
        case Stop::Int:
            run.Signal(platform::ChildProcess::SigInt());
            break;
        case Stop::Hup:
            run.Signal(platform::ChildProcess::SigHup());
            break;
    }
}

class RunLoopStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(RunLoopStop, TearsDownAndFlushes) {
    if (GetParam().how == Stop::Hup && platform::ChildProcess::SigHup() == 0)
        GTEST_SKIP() << "no hang-up signal on this system";
    VexoioRun run;
    // Without latency results often come before VEXOIOCtl has returned: they still count as
    // the awaited ones (no "Success disconnected" line of its own).
    run.SetBench(
        "[Bench]\nHeartbeatMs=20\nLatencyMs=0\n[Pci1]\nCpu=1\n"
        "[Board1]\nFault.DISCONNECT=result 0 0 0 0 0x1D\nFault.CLEAR=result 0 0 0 0 0x1E\n");
    const std::string out = FirmwareFile("vexo_demo.out");
    ASSERT_TRUE(run.Start({"outfile=" + out, "outfile=" + out}));
    ASSERT_TRUE(run.WaitUntil([](const std::string& output) {
        std::vector<LogLine> lines = ParseLines(output);
        auto beats = [&](const char* board) {
            for (const LogLine& l : lines)
                if (l.board == board && l.text.rfind("Heartbeat 3,", 0) == 0) return true;
            return false;
        };
        return beats("0,0") && beats("1,0");
    })) << run.Output();
    StopRun(run, GetParam().how);
    platform::ProcessOutcome r = run.Wait(10000);
    ASSERT_TRUE(EndedWith(r, 0));

    std::vector<LogLine> pc = run.Log("PC.log");
    EXPECT_EQ(ErrorTexts(pc), (std::vector<std::string>{"VEXOIOCTL_DISCONNECT_RESULT ", MarkerResult(0x1D),
                                                        "VEXOIOCTL_CLEAR_RESULT ", MarkerResult(0x1E)}));
    // The teardown's requests came after bring-up and its awaited results printed nothing else.
    EXPECT_LT(FindLine(pc, "Success start connecting to board 1 (index=1)"),
              FindLine(pc, "VEXOIOCTL_DISCONNECT_RESULT"));
    EXPECT_EQ(FindLine(pc, "Success disconnected"), -1);
    EXPECT_EQ(pc.back().text, MarkerResult(0x1E));
    ExpectCompleteFiles(run, r.out, {"Board0.log", "Board1.log"});
}

INSTANTIATE_TEST_SUITE_P(Stops, RunLoopStop,
                         ::testing::Values(StopCase{"EscapeFromPipe", Stop::Escape},
                                           StopCase{"Sigterm", Stop::Term}, StopCase{"Sigint", Stop::Int},
                                           StopCase{"Hangup", Stop::Hup}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two hang-ups, as a closed terminal sends one and the shell that ran the program another: the
// second is no reason to cut the teardown short.
TEST(HangupStop, ASecondHangupStillTearsDown) {
    if (platform::ChildProcess::SigHup() == 0) GTEST_SKIP() << "no hang-up signal on this system";
    VexoioRun run;
    run.SetBench("[Bench]\nHeartbeatMs=20\nLatencyMs=0\n[Board0]\nFault.CLEAR=result 0 0 0 0 0x1E\n");
    ASSERT_TRUE(run.Start({"outfile=" + FirmwareFile("vexo_demo.out")}));
    ASSERT_TRUE(run.WaitForOutput("Heartbeat 3,")) << run.Output();
    run.Signal(platform::ChildProcess::SigHup());
    run.Signal(platform::ChildProcess::SigHup());
    platform::ProcessOutcome r = run.Wait(10000);
    ASSERT_TRUE(EndedWith(r, 0));
    EXPECT_EQ(run.Log("PC.log").back().text, MarkerResult(0x1E));
    ExpectCompleteFiles(run, r.out, {"Board0.log"});
}

// The console's reader goes away while the boards go on talking: console output ends, nothing
// else does. The stop request then ends the run as usual, with exit code 0, and the files hold
// every line, the ones the console showed and the ones after.
TEST(BrokenConsole, FilesKeepEveryLineAndTheRunEndsOnItsStop) {
    VexoioRun run;
    run.SetBench(
        "[Bench]\nHeartbeatMs=5\nLatencyMs=0\n[Pci1]\nCpu=1\n[Board1]\nFault.CLEAR=result 0 0 0 0 0x1E\n");
    const std::string out = FirmwareFile("vexo_demo.out");
    ASSERT_TRUE(run.Start({"outfile=" + out, "outfile=" + out}));
    ASSERT_TRUE(run.WaitForOutput("Heartbeat 3,")) << run.Output();
    run.CloseOutput();
    const std::string shown = run.Output();
    // Lines go on arriving at the closed console meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.Keys("\x1b");
    platform::ProcessOutcome r = run.Wait(10000);
    ASSERT_TRUE(EndedWith(r, 0));

    std::vector<LogLine> all = run.Log("XXX.XXX.XXX.XXX.log");
    std::vector<std::string> inFiles = SortedRaw(all);
    // The console's last line may have been cut by the closing.
    std::vector<LogLine> shownLines = LayoutLines(ParseLines(shown.substr(0, shown.rfind("\r\n") + 2)));
    ASSERT_FALSE(shownLines.empty());
    for (const LogLine& l : shownLines)
        EXPECT_TRUE(std::binary_search(inFiles.begin(), inFiles.end(), l.raw)) << l.raw;
    EXPECT_GT(all.size(), shownLines.size()) << "the lines after the console went are kept";
    std::vector<LogLine> pc = run.Log("PC.log");
    EXPECT_EQ(pc.back().text, MarkerResult(0x1E)) << "the teardown ran to its end";
    EXPECT_EQ(CountLines(pc, "Console output ended ("), 1) << "the files say why the console's record ends";
    std::vector<LogLine> parts = pc;
    for (const char* name : {"Board0.log", "Board1.log"}) {
        std::vector<LogLine> lines = run.Log(name);
        parts.insert(parts.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(SortedRaw(parts), inFiles);
}

class BringupWaitStop : public ::testing::TestWithParam<StopCase> {};

// A network board whose connect never completes: the host would wait 30 s for it.
TEST_P(BringupWaitStop, CutsTheWaitShortAndStillTearsDown) {
    VexoioRun run;
    run.SetBench("[Bench]\nHeartbeatMs=0\n[Board0]\nFault.CONNECT=never\nFault.CLEAR=result 0 0 0 0 0x1E\n");
    ASSERT_TRUE(run.Start({"ip=10.0.0.100"}));
    ASSERT_TRUE(run.WaitForOutput("Connecting to board 0 (ip=10.0.0.100)...")) << run.Output();
    auto signalled = std::chrono::steady_clock::now();
    StopRun(run, GetParam().how);
    platform::ProcessOutcome r = run.Wait(20000);
    auto took = std::chrono::steady_clock::now() - signalled;
    ASSERT_TRUE(EndedWith(r, 0));
    EXPECT_LT(took, std::chrono::seconds(5));

    std::vector<LogLine> pc = run.Log("PC.log");
    EXPECT_EQ(ErrorTexts(pc), (std::vector<std::string>{"VEXOIOCTL_CLEAR_RESULT ", MarkerResult(0x1E)}));
    EXPECT_EQ(FindLine(pc, "connecting to board 0"), -1);
    EXPECT_EQ(pc.back().text, MarkerResult(0x1E));
    ExpectCompleteFiles(run, r.out, {"10.0.0.100.log"});
}

INSTANTIATE_TEST_SUITE_P(Stops, BringupWaitStop,
                         ::testing::Values(StopCase{"Sigterm", Stop::Term}, StopCase{"Sigint", Stop::Int}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bringup
