// A process killed while it replaced a file leaves "<file>.tmp-<pid>-<n>" beside it. The program
// removes those of ended processes at its start, in its working directory (the ROM image, the
// count file, the reports) and beside the extensions (their settings), and nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "vexoio_run.h"

namespace bringup {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEndedProcess = "2147483000";  // beyond every system's process numbers

TEST(LeftoverFiles, TemporariesOfEndedProcessesAreRemovedAtStart) {
    VexoioRun run;
    const fs::path extensions = fs::path(run.BinDir()) / "vexoextdlls";
    fs::create_directories(extensions);
    const std::string ended = kEndedProcess;
    const std::vector<std::string> leftovers = {"tirm.rom.tmp-" + ended + "-0", "calibrated.tmp-" + ended + "-3"};
    const std::vector<std::string> kept = {"tirm.rom", "calibrated", "notes.tmp-" + ended + "-3x"};
    for (const std::string& name : leftovers) testsupport::WriteFile((fs::path(run.RunDir()) / name).string(), "x");
    for (const std::string& name : kept) testsupport::WriteFile((fs::path(run.RunDir()) / name).string(), "x");
    testsupport::WriteFile((extensions / ("ExtTIRM.ini.tmp-" + ended + "-1")).string(), "x");

    ASSERT_TRUE(run.Start({}));
    platform::ProcessOutcome r = run.Wait(10000);
    ASSERT_TRUE(EndedWith(r, 0));

    for (const std::string& name : leftovers) EXPECT_FALSE(fs::exists(fs::path(run.RunDir()) / name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(fs::path(run.RunDir()) / name)) << name;
    EXPECT_TRUE(fs::is_empty(extensions));
    std::vector<LogLine> pc = run.Log("PC.log");
    EXPECT_GE(FindLine(pc, "Removed 2 temporary file(s) left in '.' by ended processes"), 0);
    EXPECT_GE(FindLine(pc, "Removed 1 temporary file(s) left in '"), 0);
}

}  // namespace
}  // namespace bringup
