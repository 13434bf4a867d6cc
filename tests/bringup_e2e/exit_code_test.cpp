// The early ends of start-up and their exit codes, each after the teardown of what had been
// set up, with complete log files. (Exit code 3, an event that cannot be created, cannot
// happen on this platform: its events are plain objects whose creation does not fail.)
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "vexoio_run.h"

namespace bringup {
namespace {

struct EarlyEnd {
    const char* name;
    const char* bench;
    std::vector<std::string> args;  // "$IMG": a sample image; "$NOENTRY": a library without the entry
    int exitCode;
    std::vector<std::string> errors;  // beginnings of the ERROR texts, all of them, in order
    std::vector<std::string> texts;   // further texts in order ("$DLL": the default library path)
    bool extensionLoaded;
};
void PrintTo(const EarlyEnd& c, std::ostream* os) {
    *os << c.name;
}

std::string Expand(std::string text, const VexoioRun& run) {
    const std::pair<std::string, std::string> names[] = {
        {"$IMG", FirmwareFile("vexo_demo.img")},
        {"$NOENTRY", NO_ENTRY_LIBRARY_PATH},
        {"$DLL", platform::PathJoin(run.BinDir(), "VEXO.dll")}};
    for (const auto& [from, to] : names)
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    return text;
}

class EarlyEnds : public ::testing::TestWithParam<EarlyEnd> {};

TEST_P(EarlyEnds, TearDownAndEndWithTheirCode) {
    const EarlyEnd& c = GetParam();
    VexoioRun run;
    run.SetBench(c.bench);
    run.AddExtension(MARKER_EXTENSION_PATH, "marker.dll");
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(Expand(a, run));
    ASSERT_TRUE(run.Start(args));
    platform::ProcessOutcome r = run.Wait();
    ASSERT_TRUE(EndedWith(r, c.exitCode));

    std::vector<LogLine> pc = run.Log("PC.log");
    std::vector<std::string> errors = ErrorTexts(pc);
    ASSERT_EQ(errors.size(), c.errors.size()) << run.ReadLog("PC.log");
    for (size_t i = 0; i < errors.size(); ++i)
        EXPECT_EQ(errors[i].rfind(Expand(c.errors[i], run), 0), 0u) << errors[i];
    int at = 0;
    for (const std::string& t : c.texts) {
        int found = FindLine(pc, Expand(t, run), at);
        ASSERT_GE(found, 0) << "missing (or out of order): " << t;
        at = found + 1;
    }
    EXPECT_EQ(FindLine(pc, "marker extension created") >= 0, c.extensionLoaded);
    if (c.extensionLoaded) {
        // Destroyed and freed in the teardown, while the log files were still open.
        int created = FindLine(pc, "marker extension created");
        int destroyed = FindLine(pc, "marker extension destroyed");
        int unloaded = FindLine(pc, "marker extension unloaded");
        EXPECT_LT(created, destroyed);
        EXPECT_LT(destroyed, unloaded);
        EXPECT_LT(FindLine(pc, "stop executing"), destroyed);
    }
    // No board was touched; the files are complete.
    EXPECT_EQ(run.RunFiles(), (std::vector<std::string>{"PC.log", "XXX.XXX.XXX.XXX.log"}));
    EXPECT_EQ(FindLine(pc, "PCI boards list"), -1);
    EXPECT_EQ(run.ReadLog("PC.log"), r.out);
    EXPECT_EQ(run.ReadLog("XXX.XXX.XXX.XXX.log"), r.out);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Startup, EarlyEnds, ::testing::Values(
    EarlyEnd{"ImageRequestWithoutSaveName", "", {"makeimage=image.ini", "image=$IMG"}, 2,
             {"Can't create image, always must present 'makeimage=' and 'saveimage=' options in command string, "
              "stop executing "},
             {"VEXO version of '$DLL' is 1.1.04.0023", "ExtDLL: Found dll 'marker.dll'",
              "ExtDLL: Success load and create 'marker.dll' [1.0.00.0001]", "Can't create image"},
             true},
    EarlyEnd{"LibraryNotLoadable", "", {"dll=/nonexistent/dir/VEXO.dll", "image=$IMG"}, 4,
             {"Can't LoadLibrary('/nonexistent/dir/VEXO.dll'), stop executing "}, {}, false},
    EarlyEnd{"LibraryWithoutEntryPoint", "", {"dll=$NOENTRY", "image=$IMG"}, 5,
             {"Can't find funcion GetProcAddress('VEXOIOCtl') in '$NOENTRY', stop executing "}, {}, false},
    EarlyEnd{"BenchRefusedByTheLibrary", "[Bench]\nTipe=1\n", {"image=$IMG"}, 6,
             {"VEXOIOCTL_ERROR_INTERNAL: 'Bench file refused: ",
              "Can't create DLL objects by VEXOIOCTL_CREATE return 6 (0x0006), stop executing ",
              "VEXOResult->   VEXOIOCtlErr=1025(0x0401)   "},
             {"VEXO version of '$DLL' is 1.1.04.0023", "line 2 position 1: unknown key 'Tipe'"}, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(WaitOnExit, PromptsAfterAnEarlyEndAndWaitsForARealKey) {
    VexoioRun run;
    ASSERT_TRUE(
        run.Start({"dll=/nonexistent/dir/VEXO.dll", "image=" + FirmwareFile("vexo_demo.img"), "waitonexit"}));
    ASSERT_TRUE(run.WaitForOutput("Press any key...")) << run.Output();
    EXPECT_TRUE(run.StillRunningAfter(200));
    // A key with character code 0 does not end the wait.
    run.Keys(std::string(1, '\0'));
    EXPECT_TRUE(run.StillRunningAfter(200));
    run.Keys("x");
    platform::ProcessOutcome r = run.Wait(5000);
    ASSERT_TRUE(EndedWith(r, 4));
    std::vector<LogLine> pc = run.Log("PC.log");
    ASSERT_GE(pc.size(), 2u);
    EXPECT_EQ(pc[pc.size() - 2].text, "Can't LoadLibrary('/nonexistent/dir/VEXO.dll'), stop executing ");
    EXPECT_EQ(pc.back().text, "Press any key... ");
    EXPECT_EQ(pc.back().level, "INFO ");
    EXPECT_EQ(run.ReadLog("PC.log"), r.out);
}

}  // namespace
}  // namespace bringup
