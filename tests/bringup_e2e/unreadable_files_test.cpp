// A file named on the command line or by VEXOSIM_CONFIG that cannot be read whole (an endless
// device, a pipe nobody writes into, a directory, a file larger than a board's memory) is refused
// at once with the error of an unreadable file of its kind; the run goes on, and a signal ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/unreadable_inputs.h"
#include "vexoio_run.h"

namespace bringup {
namespace {

using testsupport::Unreadable;

constexpr uint64_t kOversize = 20u << 20;

class UnreadableInput : public ::testing::TestWithParam<Unreadable> {
  protected:
    void SetUp() override {
#ifdef _WIN32
        if (GetParam() == Unreadable::Pipe) GTEST_SKIP() << "no such thing here";
#endif
        path_ = testsupport::MakeUnreadable(dir_, "input", GetParam(), kOversize);
        ASSERT_FALSE(path_.empty());
    }
    testsupport::TempDir dir_;
    std::string path_;
};

TEST_P(UnreadableInput, BoardLoadFailsAtOnceAndASignalEndsTheRun) {
    for (const char* option : {"image=", "outfile="}) {
        std::string kind = option == std::string("image=") ? "ImageFile" : "OutFile";
        VexoioRun run;
        run.SetBench("[Bench]\nHeartbeatMs=0\n");
        ASSERT_TRUE(run.Start({option + path_}));
        std::string failed = "Error during load board 0 (index=0) by " + kind + "='" + path_ + "'";
        ASSERT_TRUE(run.WaitForOutput(failed, 20000)) << run.Output();
        run.Signal(platform::ChildProcess::SigInt());
        platform::ProcessOutcome r = run.Wait(20000);
        ASSERT_TRUE(EndedWith(r, 0)) << option;
        std::vector<LogLine> pc = run.Log("PC.log");
        EXPECT_GE(FindLine(pc, "VEXOIOCtlErr=769(0x0301)"), 0) << option;
        EXPECT_EQ(FindLine(pc, "WinAPIErr=0(0x00000000)"), -1) << option;
        EXPECT_EQ(FindLine(pc, "Connecting to board 0"), -1) << option;
    }
}

TEST_P(UnreadableInput, ImageIniIsReportedAsUnreadable) {
    VexoioRun run;
    ASSERT_TRUE(run.Start({"makeimage=" + path_, "saveimage=" + dir_.file("made.img")}));
    platform::ProcessOutcome r = run.Wait(20000);
    ASSERT_TRUE(EndedWith(r, 0));
    EXPECT_GE(FindLine(run.Log("PC.log"), "Result=MAKEIMAGEERR_CANT_READ_INI"), 0) << r.out;
}

TEST_P(UnreadableInput, BenchFileIsRefusedNamingItAndWhy) {
    VexoioRun run;
    ASSERT_TRUE(run.Start({"ip=10.0.0.100"}, {{"VEXOSIM_CONFIG", path_}}));
    platform::ProcessOutcome r = run.Wait(20000);
    ASSERT_TRUE(EndedWith(r, 6));
    std::string why = GetParam() == Unreadable::Oversize ? "larger than 4194304 bytes" : "not a regular file";
    EXPECT_GE(FindLine(run.Log("PC.log"), "Bench file refused: " + path_ + ": cannot read the file: " + why), 0)
        << r.out;
}

// The loader is never handed what is no regular file: a pipe would hold it for good. (The
// oversized file is a regular one, which the loader refuses itself.)
TEST_P(UnreadableInput, LibraryIsRefusedBeforeItIsLoaded) {
    VexoioRun run;
    ASSERT_TRUE(run.Start({"dll=" + path_, "ip=10.0.0.100"}));
    platform::ProcessOutcome r = run.Wait(10000);
    ASSERT_TRUE(EndedWith(r, 4));
    EXPECT_EQ(ErrorTexts(run.Log("PC.log")),
              std::vector<std::string>{"Can't LoadLibrary('" + path_ + "'), stop executing "});
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnreadableInput, ::testing::ValuesIn(testsupport::AllUnreadable()),
                         [](const ::testing::TestParamInfo<Unreadable>& info) {
                             return std::string(testsupport::NameOf(info.param));
                         });

}  // namespace
}  // namespace bringup
