// The session ends (log-off, shutdown) while vexoio runs with the Win32 calibration plug-in,
// whose window libraries take the console's log-off and shutdown events away from the host:
// the system then tells only the process's top-level windows. Here wine's own session end does
// so (wineboot --end-session: every top-level window of the prefix is asked, then told, then its
// process is ended), which is why these cases run alone. The files hold every line the console
// showed: the orderly end finishes in time, or the forced-end hook writes the logs out before
// the system ends the process.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "vexoio_run.h"

namespace bringup {
namespace {

constexpr const char* kWineBoot = "C:\\windows\\system32\\wineboot.exe";
constexpr const char* kPluginCreated = "ExtDLL: Success load and create 'ExtTIRM.dll'";

struct SessionEndCase {
    const char* name;
    const char* bench;
    bool teardownEndsInTime;  // else the system ends the process in the middle of it
};
void PrintTo(const SessionEndCase& c, std::ostream* os) {
    *os << c.name;
}

class SessionEnd : public ::testing::TestWithParam<SessionEndCase> {};

TEST_P(SessionEnd, EveryLineTheConsoleShowedIsInTheFiles) {
    if (!std::filesystem::exists(kWineBoot)) GTEST_SKIP() << "no way to end the session from a test here";
    const SessionEndCase& c = GetParam();
    VexoioRun run;
    run.SetBench(c.bench);
    run.AddExtension(EXT_TIRM_PATH, "ExtTIRM.dll");
    const std::string out = FirmwareFile("vexo_demo.out");
    ASSERT_TRUE(run.Start({"outfile=" + out, "outfile=" + out}));
    // Lines keep coming while the session ends; those of the bring-up wait in the files' buffers.
    ASSERT_TRUE(run.WaitForOutput(kPluginCreated)) << run.Output();
    ASSERT_TRUE(run.WaitForOutput("Heartbeat 3,")) << run.Output();

    platform::ProcessOutcome ended = platform::RunProcess(kWineBoot, {"--end-session"}, {}, {}, 30000);
    ASSERT_TRUE(ended.exited && ended.exitCode == 0) << Describe(ended);
    platform::ProcessOutcome r = run.Wait(20000);
    ASSERT_FALSE(r.timedOut) << "the session's end did not end the program: " << Describe(r);

    std::vector<LogLine> pc = run.Log("PC.log");
    ASSERT_FALSE(pc.empty()) << "nothing reached the host's log";
    if (c.teardownEndsInTime) {
        EXPECT_TRUE(EndedWith(r, 0));
        EXPECT_EQ(pc.back().text, MarkerResult(0x1E)) << "the teardown ran to its end";
    } else {
        // Board 0's disconnect and clear timed out; board 1's clear never came to its time-out.
        EXPECT_EQ(CountLines(pc, "Timeout of clear setting of "), 1) << "the teardown was to outlast the wait";
    }
    ExpectCompleteFiles(run, r.out, {"Board0.log", "Board1.log"});
}

// Board 1's clear completes with a marker word, so that the end of the teardown shows in the log.
// Boards that never answer their disconnect and clear keep the teardown waiting 4 s, longer than
// the orderly end is given.
INSTANTIATE_TEST_SUITE_P(
    Ends, SessionEnd,
    ::testing::Values(
        SessionEndCase{"TheTeardownEndsInTime",
                       "[Bench]\nHeartbeatMs=20\nLatencyMs=0\n[Pci1]\nCpu=1\n"
                       "[Board1]\nFault.CLEAR=result 0 0 0 0 0x1E\n",
                       true},
        SessionEndCase{"BoardsThatNeverAnswerHoldTheTeardown",
                       "[Bench]\nHeartbeatMs=20\nLatencyMs=0\n[Pci1]\nCpu=1\n"
                       "[Board0]\nFault.DISCONNECT=never\nFault.CLEAR=never\n"
                       "[Board1]\nFault.DISCONNECT=never\nFault.CLEAR=never\n",
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bringup
