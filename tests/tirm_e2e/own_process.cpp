/*
 * Runs a test case twice: first as a parent that prepares a directory and starts the test program
 * there, then as the child that does the work. An environment variable naming the run's root tells
 * the two apart. The child's exit code, output and sanitizer report become the parent's
 * expectations.
 */
#include "own_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "exthost/host_run.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace tirm_e2e {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRootVariable = "TIRM_E2E_ROOT";
constexpr size_t kOutputShown = 20000;

// Keeps the end of a long output, where a failing case reports last, and marks the cut with dots.
std::string Tail(const std::string& text) {
    return text.size() <= kOutputShown ? text : "...\n" + text.substr(text.size() - kOutputShown);
}

void LayOut(const RunLayout& layout, const RunSetup& setup) {
    // Extensions() lies inside Bin(), so this makes both directories before files are placed in
    // them.
    fs::create_directories(layout.Extensions());
    fs::create_directories(layout.Run());
    testsupport::PlaceProgram(platform::ExecutablePath(), layout.Bin() / "tirm_e2e_tests");
    testsupport::PlaceLibrary(VEXO_DLL_PATH, layout.Library());
    // A copy: the plug-in's settings file is found beside the file it was loaded from.
    fs::copy_file(EXT_TIRM_PATH, layout.Extensions() / "ExtTIRM.dll");
    testsupport::WriteFile(layout.Settings().string(), setup.settings);
    testsupport::WriteFile(layout.RomFile().string(), setup.romRecords);
    // benchExtra follows the [Tirm] keys directly, so it has to open a section of its own unless
    // its keys belong to [Tirm].
    testsupport::WriteFile(layout.Bench().string(), "[Tirm]\nSpeed=" + std::to_string(setup.speed) +
                                                        "\nRomFile=" + layout.RomFile().string() + "\n" +
                                                        setup.benchExtra);
}

}  // namespace

std::optional<RunLayout> OwnProcessLayout() {
    std::optional<std::string> root = platform::GetEnv(kRootVariable);
    // A variable that is set but empty counts as unset, which makes this the first process.
    if (!root || root->empty()) return std::nullopt;
    return RunLayout{*root};
}

void RunCurrentCaseInOwnProcess(const RunSetup& setup, uint32_t timeoutMs) {
    testsupport::TempDir directory;
    RunLayout layout{directory.path()};
    LayOut(layout, setup);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterized names carry their prefix and suffix, as in
    // "Benches/RecordingThroughTheDialog.LosesNothing/defaultBenchAtSpeed20", so the child runs
    // just that one instance. current_test_info() is null outside a running test, so the call must
    // come from a test body.
    std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();

    platform::ProcessOptions options;
    options.workingDirectory = layout.Run().string();
    // The root variable makes OwnProcessLayout return a layout in the child; without it the child
    // would start yet another process.
    options.setEnv = {{kRootVariable, layout.root.string()},
                      {"VEXOSIM_CONFIG", layout.Bench().string()},
                      {"QT_QPA_PLATFORM", "offscreen"}};
    options.unsetEnv = {"TERM", "DISPLAY", "WAYLAND_DISPLAY", "QT_SCALE_FACTOR"};
    std::optional<std::string> tsan = platform::GetEnv("TSAN_OPTIONS");
    // Options already set are kept and joined with a colon: "a=1" becomes "a=1:suppressions=...".
    options.setEnv["TSAN_OPTIONS"] =
        (tsan && !tsan->empty() ? *tsan + ":" : std::string()) + "suppressions=" QT_TSAN_SUPPRESSIONS;
    platform::ProcessOutcome outcome =
        platform::RunProcess((layout.Bin() / "tirm_e2e_tests").string(), {filter}, options, {}, timeoutMs);
    bool passed = outcome.exited && outcome.exitCode == 0 && !outcome.timedOut;
    // The figures a case measured are passed on.
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("[ figures  ]", 0) == 0) std::printf("%s\n", line.c_str());
    // A non-fatal expectation, so the sanitizer check below still runs after a failure.
    EXPECT_TRUE(passed) << (outcome.timedOut ? "did not end within " + std::to_string(timeoutMs) + " ms; "
                                             : std::string())
                        << "exit code " << outcome.exitCode << ", signal " << outcome.termSignal
                        << "\n--- its output:\n"
                        << Tail(outcome.out) << "\n--- its errors:\n"
                        << Tail(outcome.err);
    EXPECT_EQ(exthost::SanitizerReport(outcome.err), "");
    // The case ran, and did not only skip.
    if (passed) {
        // GoogleTest also exits with 0 when the case was skipped, but then reports 0 tests passed.
        EXPECT_NE(outcome.out.find("[  PASSED  ] 1 test"), std::string::npos) << Tail(outcome.out);
    }
}

}  // namespace tirm_e2e
