// The sample extension of examples/ does what its description promises when vexoio loads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_run.h"

namespace exthost {
namespace {

// Runs the host with two PCI boards and the extension, waits until the echoes show that its
// messages reached board 0 and came back, and only then finishes the run and checks exit code,
// sanitizer output and logs. The waits must come before Finish, since the later checks rely on
// that traffic having happened.
TEST(SampleExtension, LogsEventsAndGreetsBoardZero) {
    HostRun run;
    run.AddExtensionFrom(SAMPLE_EXTENSION_PATH, "SampleExt.dll");
    std::vector<std::string> args = HostRun::PciBoards(2);
    ASSERT_TRUE(run.Start(args));
    // Board 0 echoes what it is sent: the hello and one note per connected board.
    ASSERT_TRUE(run.WaitForOutput("Host says: board 1 connected"));
    ASSERT_TRUE(run.WaitForOutput("Host says: hello from the sample extension"));
    platform::ProcessOutcome r = run.Finish();
    ASSERT_TRUE(r.exited) << "signal " << r.termSignal;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(SanitizerReport(r.err), "");

    std::vector<LogLine> pc = run.Log("PC.log");
    const std::vector<std::string> expected = {
        "SampleExt.dll: created",
        "ExtDLL: Success load and create 'SampleExt.dll' [1.0.00.0001]",
        "SampleExt.dll: PCI board list read",
        "SampleExt.dll: hello queued for board 0",
        "SampleExt.dll: board 0 attached (PCI)",
        "SampleExt.dll: board 0 loaded",
        "SampleExt.dll: board 1 attached (PCI)",
        "SampleExt.dll: board 1 loaded",
        "SampleExt.dll: destroyed",
    };
    // Each search starts one line past the previous hit, so the texts must appear in this order,
    // while other lines may stand between them.
    int at = 0;
    for (const std::string& text : expected) {
        int found = FindLine(pc, text, at);
        ASSERT_GE(found, 0) << "missing after line " << at << ": " << text;
        EXPECT_EQ(pc[found].board, "PC ");
        // rfind with position 0 matches only at the start: lines with the extension's own prefix
        // must name it as source, the ExtDLL line must name main.
        EXPECT_EQ(pc[found].file, text.rfind("SampleExt.dll: ", 0) == 0 ? "SampleExt" : "main");
        at = found + 1;
    }
    // Searched from the top of the log, so the place of the connect lines among the ordered ones
    // is left open.
    EXPECT_GE(FindLine(pc, "SampleExt.dll: board 0 connected"), 0);
    EXPECT_GE(FindLine(pc, "SampleExt.dll: board 1 connected"), 0);
    int count = FindLine(pc, "SampleExt.dll: board 0 sent ");
    ASSERT_GE(count, 0);
    EXPECT_LT(count, FindLine(pc, "SampleExt.dll: destroyed"));
    EXPECT_EQ(FindLine(pc, "refused"), -1);
    // Not claimed: the boards' texts are still logged.
    EXPECT_GE(FindLine(run.Log("Board0.log"), "Host says: board 0 connected"), 0);
}

}  // namespace
}  // namespace exthost
