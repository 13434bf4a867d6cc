// Where vexoio takes the board maker's library from, through the real program: the default
// beside the program (missing, or without the entry point), a dll= path with blanks, and paths
// written with backslashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/temp_dir.h"
#include "vexoio_run.h"

namespace bringup {
namespace {

namespace fs = std::filesystem;

std::string WithBackslashes(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// A copy of the simulator in a directory of the run's own, outside the program's directory.
std::string PlaceLibraryIn(VexoioRun& run, const std::string& directory) {
    fs::create_directories(run.PathOf(directory));
    std::string path = run.PathOf(directory + "/VEXO.dll");
    testsupport::PlaceProgram(VEXO_DLL_PATH, path);
    return path;
}

::testing::AssertionResult LoadedAndEnded(VexoioRun& run, const std::vector<std::string>& args,
                                          const std::string& libraryText) {
    if (!run.Start(args)) return ::testing::AssertionFailure() << "not started";
    platform::ProcessOutcome r = run.Wait();
    if (!EndedWith(r, 0)) return EndedWith(r, 0);
    std::vector<LogLine> pc = run.Log("PC.log");
    if (FindLine(pc, "VEXO version of '" + libraryText + "' is 1.1.04.0023") < 0)
        return ::testing::AssertionFailure() << "no version line of '" << libraryText << "' in\n" << r.out;
    if (!ErrorTexts(pc).empty()) return ::testing::AssertionFailure() << "errors in\n" << r.out;
    return ::testing::AssertionSuccess();
}

TEST(LibraryLocation, DllPathWithBlanksIsLoaded) {
    VexoioRun run;
    std::string path = PlaceLibraryIn(run, "board maker/host library");
    EXPECT_TRUE(LoadedAndEnded(run, {"dll=" + path}, path));
}

TEST(LibraryLocation, BackslashesSeparateDirectoriesOnWindows) {
    if (platform::kPathSeparator != '\\') GTEST_SKIP() << "a backslash separates directories only on Windows";
    VexoioRun run;
    std::string path = WithBackslashes(PlaceLibraryIn(run, "lib/sub"));
    std::string image = WithBackslashes(FirmwareFile("vexo_demo.img"));
    ASSERT_TRUE(run.Start({"dll=" + path, "image=" + image}));
    ASSERT_TRUE(run.WaitForOutput("Success start connecting to board 0 (index=0)")) << run.Output();
    ASSERT_TRUE(EndedWith(run.Finish(), 0));
    std::vector<LogLine> pc = run.Log("PC.log");
    EXPECT_GE(FindLine(pc, "VEXO version of '" + path + "' is 1.1.04.0023"), 0);
    EXPECT_GE(FindLine(pc, "Success load board 0 (index=0) ImageFile='" + image + "'"), 0);
}

// A missing library and one without VEXOIOCtl under the default name: their exit codes, with the
// path that the program made from its own directory. The program runs from a directory of its
// own, which never held the simulator (a library in use elsewhere cannot be removed on Windows).
TEST(LibraryLocation, DefaultLibraryMissingOrWithoutEntryPoint) {
    struct Case {
        const char* name;
        const char* library;  // put beside the program as VEXO.dll; null: nothing
        int exitCode;
        std::string error;  // "$DLL" stands for the default path
    };
    const Case cases[] = {
        {"missing", nullptr, 4, "Can't LoadLibrary('$DLL'), stop executing "},
        {"without entry point", NO_ENTRY_LIBRARY_PATH, 5,
         "Can't find funcion GetProcAddress('VEXOIOCtl') in '$DLL', stop executing "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const fs::path bin = dir.path() / "bin";
        fs::create_directories(bin);
        fs::create_directories(dir.path() / "run");
        testsupport::PlaceProgram(VEXOIO_PATH, bin / "vexoio");
        if (c.library) testsupport::PlaceProgram(c.library, bin / "VEXO.dll");
        platform::ProcessOptions options;
        options.workingDirectory = (dir.path() / "run").string();
        platform::ProcessOutcome r = platform::RunProcess(
            (bin / "vexoio").string(), {"image=" + FirmwareFile("vexo_demo.img")}, options);
        ASSERT_TRUE(EndedWith(r, c.exitCode));
        std::string error = c.error;
        error.replace(error.find("$DLL"), 4, platform::PathJoin(bin.string(), "VEXO.dll"));
        EXPECT_EQ(ErrorTexts(ParseLines(r.out)), std::vector<std::string>{error}) << r.out;
    }
}

}  // namespace
}  // namespace bringup
