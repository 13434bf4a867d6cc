// Where the test area lies: from TMSAddr, with bufsize= or, without it, to the end of the
// exchange buffer (or of L2). An area that ran past the end made every block operation fail.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "block_run.h"

namespace blocktest_e2e {
namespace {

struct AreaCase {
    const char* name;
    std::vector<std::string> args;
    std::string startLine;  // the part of the start line with the area
    std::string report;     // an ERROR line of bring-up, or empty for none
};

void PrintTo(const AreaCase& c, std::ostream* os) {
    *os << c.name;
}

class TestAreaTest : public ::testing::TestWithParam<AreaCase> {};

TEST_P(TestAreaTest, LiesInsideTheBufferAndWorks) {
    const AreaCase& c = GetParam();
    BlockRun run;
    run.SetBench("[Bench]\nLatencyMs=0\nHeartbeatMs=0\n");
    std::vector<std::string> args = c.args;
    args.push_back("noload");
    platform::ProcessOutcome o = run.Run(args);
    EXPECT_TRUE(o.exited && o.exitCode == 0) << o.out.substr(0, 3000);
    EXPECT_NE(o.out.find(c.startLine), std::string::npos) << o.out.substr(0, 3000);
    EXPECT_NE(o.out.find(kDispatched), std::string::npos);
    std::vector<std::string> errors = ErrorLines(o.out);
    if (c.report.empty()) {
        EXPECT_TRUE(errors.empty()) << errors.front();
    } else {
        ASSERT_EQ(errors.size(), 1u) << errors.back();
        EXPECT_NE(errors[0].find(c.report), std::string::npos) << errors[0];
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, TestAreaTest, ::testing::Values(
    AreaCase{"restOfTheBuffer", {"blocktest", "byappl", "testsize=64k", "tmsaddr=2147483664"},
             "(BufSize=65520,MesSize=248,TMSAddr=0x80000010)", ""},
    AreaCase{"givenSizeCut", {"blocktest", "byappl", "testsize=64k", "tmsaddr=2147483664", "bufsize=65536"},
             "(BufSize=65520,MesSize=248,TMSAddr=0x80000010)",
             "Invalid BufSize value 65536 set by user for board 0, must be in [4;65520], set to 65520"},
    AreaCase{"givenSizeFits", {"blocktest", "byappl", "testsize=64k", "tmsaddr=2147483664", "bufsize=4096"},
             "(BufSize=4096,MesSize=248,TMSAddr=0x80000010)", ""},
    AreaCase{"restOfL2", {"blocktestl2", "byappl", "testsize=1m", "tmsaddr=16"},
             "(BufSize=262128,MesSize=248,TMSAddr=0x10)", ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace blocktest_e2e
