// A plug-in that crashes the process: the lines the console showed are in the log files all
// the same, and the process ends as the crash would have ended it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_run.h"
#include "support/sanitizer.h"

namespace exthost {
namespace {

constexpr int kSegmentationFault = 11;
constexpr int kAbort = 6;

void ExpectDiedOfTheFault(const platform::ProcessOutcome& r) {
    ASSERT_FALSE(r.timedOut);
#ifdef _WIN32
    // An access violation ends the process with its exception code.
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(static_cast<uint32_t>(r.exitCode), 0xC0000005u);
#else
    if (kSanitizerKeepsFaults) {
        // The sanitizer keeps the signal to itself: its report ends the process (with its exit
        // code, or SIGABRT with abort_on_error), and the host's hook runs as its last act.
        EXPECT_TRUE((r.exited && r.exitCode != 0) || r.termSignal == kAbort) << "signal " << r.termSignal;
        EXPECT_NE(r.err.find("SEGV"), std::string::npos) << r.err;
    } else {
        EXPECT_FALSE(r.exited) << "exit code " << r.exitCode;
        EXPECT_EQ(r.termSignal, kSegmentationFault);
    }
#endif
}

TEST(CrashLogs, APlugInCrashingAtDestroyLeavesTheShownLinesInTheFiles) {
    HostRun run;
    run.AddExtension("probe_crash_in_destroy", "crash.dll");
    ASSERT_TRUE(run.Start(HostRun::PciBoards(1)));
    ASSERT_TRUE(run.WaitForOutput("Host link up"));
    platform::ProcessOutcome r = run.Finish();
    ExpectDiedOfTheFault(r);
    ASSERT_NE(r.out.find("crash.dll: crashing now"), std::string::npos) << "the console showed it";

    std::vector<LogLine> pc = run.Log("PC.log");
    std::vector<LogLine> all = run.Log("XXX.XXX.XXX.XXX.log");
    std::vector<LogLine> board = run.Log("Board0.log");
    for (const char* text : {"VEXOIO Version", "ExtDLL: Success load and create 'crash.dll'", "crash.dll: destroyed",
                             "crash.dll: crashing now"}) {
        EXPECT_GE(FindLine(pc, text), 0) << "PC.log lacks: " << text;
        EXPECT_GE(FindLine(all, text), 0) << "XXX.XXX.XXX.XXX.log lacks: " << text;
    }
    int link = FindLine(all, "Host link up");
    ASSERT_GE(link, 0) << "the board's lines are in the all-lines log";
    EXPECT_EQ(all[link].board, "0,0");
    EXPECT_GE(FindLine(board, "Host link up"), 0);
}

}  // namespace
}  // namespace exthost
