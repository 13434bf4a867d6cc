// A board's debug text with terminal controls in it, through the real program: the console and
// the log files show each control as a space.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_run.h"

namespace exthost {
namespace {

TEST(BoardTexts, ControlsReachNeitherTheConsoleNorTheFiles) {
    HostRun run;
    run.AddExtension("probe_recorder", "a.dll");
    // Sent when board 0 connects; its debug module answers "Host says: <text>".
    run.SetPlan("a.dll", "connect 0 1048576 0 0 x\x1b[2J\x1b]0;owned\x07\x1b[31mred\xC2\x9B" "1m\x7f\tend");
    ASSERT_TRUE(run.Start(HostRun::PciBoards(1)));
    ASSERT_TRUE(run.WaitForOutput("Host says: x"));
    platform::ProcessOutcome r = run.Finish();
    ASSERT_TRUE(r.exited) << "signal " << r.termSignal;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(SanitizerReport(r.err), "");

    const std::string shown = "Host says: x [2J ]0;owned  [31mred 1m  end";
    EXPECT_NE(r.out.find(shown), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "the console is a pipe here: no sequence at all";
    for (const char* file : {"Board0.log", "XXX.XXX.XXX.XXX.log"}) {
        std::vector<LogLine> lines = run.Log(file);
        int at = FindLine(lines, shown);
        ASSERT_GE(at, 0) << file;
        EXPECT_EQ(lines[at].board, "0,0");
    }
}

}  // namespace
}  // namespace exthost
