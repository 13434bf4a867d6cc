// An error that the board reports (576) while bring-up waits for one of its requests ends that
// request at once as failed: bring-up reports the failure and goes on, instead of waiting for
// the request's long time-out (20 s for a load, 30 s for a network connect) and reporting a
// time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "vexoio_run.h"

namespace bringup {
namespace {

struct BoardErrorCase {
    const char* name;
    const char* fault;  // [Board0] line of the bench
    std::vector<std::string> args;
    std::string failure;  // the line bring-up reports
    std::string timeout;  // the line it reported before, after its time-out
};

void PrintTo(const BoardErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class BoardErrorDuringBringup : public ::testing::TestWithParam<BoardErrorCase> {};

TEST_P(BoardErrorDuringBringup, FailsTheRequestAtOnce) {
    const BoardErrorCase& c = GetParam();
    VexoioRun run;
    run.SetBench(std::string("[Bench]\nHeartbeatMs=0\n[Board0]\n") + c.fault + "\n");
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.Start(c.args));
    ASSERT_TRUE(run.WaitForOutput(c.failure, 8000)) << run.Output();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    platform::ProcessOutcome r = run.Finish();
    ASSERT_TRUE(EndedWith(r, 0));

    std::vector<LogLine> pc = run.Log("PC.log");
    int error = FindLine(pc, "VEXOIOCTL_ERROR_FROM_BOARD");
    ASSERT_GE(error, 0);
    EXPECT_EQ(pc[error].level, "ERROR");
    int words = FindLine(pc, "VEXOResult->   VEXOIOCtlErr=1537(0x0601)   VEXOError=0x00001234", error);
    int failure = FindLine(pc, c.failure, error);
    EXPECT_GT(words, error);
    EXPECT_GT(failure, words);
    EXPECT_EQ(FindLine(pc, c.timeout), -1);
}

const std::string kOut = FirmwareFile("vexo_demo.out");

// clang-format off
INSTANTIATE_TEST_SUITE_P(Requests, BoardErrorDuringBringup, ::testing::Values(
    BoardErrorCase{"load", "Fault.LOAD_OUTFILE=boarderror 0x601 0x1234 0 0 0", {"outfile=" + kOut},
                   "Error during load board 0 (index=0) by OutFile='" + kOut + "'", "Timeout of load"},
    BoardErrorCase{"networkConnect", "Fault.CONNECT=boarderror 0x601 0x1234 0 0 0", {"ip=10.0.0.100"},
                   "Error during start connecting to board 0 (ip=10.0.0.100)", "Timeout of connecting"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace bringup
