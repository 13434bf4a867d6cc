// Loading of the extension directory, seen through the real program and its log, and from
// inside the test extensions through their records.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host_run.h"

namespace exthost {
namespace {

// The codes expected while an extension is loaded, in order. Code 9 carries the name, 1 is CREATE
// and 10 asks for the version, so the version request has to follow CREATE.
constexpr uint32_t kLoadSequence[] = {5, 6, 7, 8, 9, 1, 10};

// Codes of the first records of an extension, in order.
std::vector<uint32_t> LeadingCodes(const std::vector<Record>& records, size_t n) {
    // Records without a code are passed over and don't count towards n. With too few records the
    // result is shorter than n, so a comparison fails instead of reading past the end.
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < records.size() && codes.size() < n; ++i)
        if (records[i].Has("code")) codes.push_back(records[i].Number("code"));
    return codes;
}

// The two-digit padding makes name order equal number order: ext02.dll sorts before ext10.dll,
// while ext2.dll would sort after it. The slot test depends on this.
std::string Name(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "ext%02d.dll", i);
    return text;
}

// Extensions have to be in place before RunOneBoard, which starts the program and also ends it.
// Logs and records are read afterwards, when nothing writes to them any more.
class ExtensionLoading : public ::testing::Test {
  protected:
    // Runs with one board until its link is up, then presses Escape.
    platform::ProcessOutcome RunOneBoard() {
        // EXPECT is used throughout because an ASSERT can't return from a function with a result.
        // After a failed start the later steps therefore still run and report too.
        EXPECT_TRUE(run.Start(HostRun::PciBoards(1)));
        EXPECT_TRUE(run.WaitForOutput("Host link up"));
        platform::ProcessOutcome r = run.Finish();
        EXPECT_TRUE(r.exited) << "signal " << r.termSignal << (r.timedOut ? " (timed out)" : "");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(SanitizerReport(r.err), "");
        return r;
    }

    // gtest builds a new fixture for each test, so extensions, records and logs of one test don't
    // reach the next.
    HostRun run;
};

TEST_F(ExtensionLoading, SortedOrderLoadSequenceAndSkippedFiles) {
    // Put in out of order: the host loads by sorted name.
    run.AddExtension("probe_recorder", "c.dll");
    run.AddExtension("probe_no_export", "n.dll");
    run.AddExtension("probe_recorder", "a.dll");
    // Sorts between b.dll and c.dll, so the later success of c.dll shows that a failed load
    // doesn't end the scan.
    run.AddExtensionFile("broken.dll", "this is no shared object\n");
    run.AddExtension("probe_recorder", "b.dll");
    run.AddExtensionFile("notes.txt", "not matched by *.dll\n");
    RunOneBoard();

    std::vector<LogLine> pc = run.Log("PC.log");
    // Each step in the order the host takes it.
    const std::vector<std::string> expected = {
        "ExtDLL: Found dll 'a.dll'",
        "a.dll: created",
        "ExtDLL: Success load and create 'a.dll' [1.2.03.0405]",
        "ExtDLL: Found dll 'b.dll'",
        "ExtDLL: Success load and create 'b.dll' [1.2.03.0405]",
        "ExtDLL: Found dll 'broken.dll'",
        "ExtDLL: Can't LoadLibrary('broken.dll'), skip dll",
        "ExtDLL: Found dll 'c.dll'",
        "ExtDLL: Success load and create 'c.dll' [1.2.03.0405]",
        "ExtDLL: Found dll 'n.dll'",
        "ExtDLL: Can't find function by GetProcAddress('VEXOExtIOCtl') in 'n.dll', skip dll",
    };
    // First line that may still match. It moves past each hit, so the texts must appear in this
    // order, though other lines may stand between them: after a hit at 7 the next search begins at
    // 8.
    int at = 0;
    for (const std::string& text : expected) {
        int found = FindLine(pc, text, at);
        ASSERT_GE(found, 0) << "missing after line " << at << ": " << text;
        at = found + 1;
    }
    // Five counts a, b, broken, c and n: a file is reported as found before it is known whether it
    // loads.
    EXPECT_EQ(CountLines(pc, "ExtDLL: Found dll"), 5) << "notes.txt is not an extension";
    for (const char* line :
         {"ExtDLL: Can't LoadLibrary('broken.dll'), skip dll",
          "ExtDLL: Can't find function by GetProcAddress('VEXOExtIOCtl') in 'n.dll', skip dll"}) {
        int i = FindLine(pc, line);
        ASSERT_GE(i, 0);
        EXPECT_EQ(pc[i].level, "ERROR");
        EXPECT_EQ(pc[i].board, "PC ");
        EXPECT_EQ(pc[i].file, "main");
    }
    // The index needs no check here, because the ordered search above has already found a line
    // with this text.
    int version = FindLine(pc, "ExtDLL: Success load and create 'a.dll'");
    EXPECT_EQ(pc[version].level, "INFO ");

    for (const char* name : {"a.dll", "b.dll", "c.dll"}) {
        SCOPED_TRACE(name);
        std::vector<Record> records = run.Records(name);
        EXPECT_EQ(LeadingCodes(records, 7),
                  std::vector<uint32_t>(std::begin(kLoadSequence), std::end(kLoadSequence)));
        for (size_t i = 0; i < 7 && i < records.size(); ++i) {
            EXPECT_EQ(records[i].Number("board"), 0u) << records[i].line;
            // Of the seven requests, the version request (code 10) is the one with room for an
            // answer, four bytes; the others must record 0.
            EXPECT_EQ(records[i].Number("out"), records[i].Number("code") == 10 ? 4u : 0u) << records[i].line;
        }
        std::vector<Record> named = WithCode(records, 9);
        ASSERT_EQ(named.size(), 1u);
        EXPECT_EQ(named[0].Value("name"), name);
        // All three names have five characters, so one number fits them all: "a.dll" is 5 plus 1.
        EXPECT_EQ(named[0].Number("in"), 6u) << "length of the name and its terminator";
        // This is a bare word in the record, not a key=value pair, so Value can't find it and the
        // whole line is searched.
        EXPECT_NE(named[0].line.find("terminated"), std::string::npos);
        // Host functions and pAppIOCtl are handed over (not null).
        for (uint32_t code : {5u, 6u, 7u, 8u, 1u}) {
            std::vector<Record> r = WithCode(records, code);
            ASSERT_EQ(r.size(), 1u) << code;
            EXPECT_NE(r[0].line.find(" fn"), std::string::npos) << r[0].line;
        }
        ASSERT_FALSE(records.empty());
        // Searching backwards from position 0 makes this a test of the line's start. The blank
        // after the 3 keeps codes such as 30 from matching.
        EXPECT_EQ(records.back().line.rfind("code=3 ", 0), 0u)
            << "DESTROY comes last: " << records.back().line;
    }

    // The DLL without the entry point was loaded, never called and freed again.
    EXPECT_EQ(run.ReadRecordFile("no_export.rec"), "loaded\nunloaded\n");
}

// Follows an extension whose CREATE fails through the whole run: it gets no version request, yet
// it keeps receiving events and messages like its neighbour.
TEST_F(ExtensionLoading, FailedCreateKeepsTheSlotWithoutVersion) {
    run.AddExtension("probe_create_fails", "x.dll");
    run.AddExtension("probe_recorder", "y.dll");
    RunOneBoard();

    std::vector<LogLine> pc = run.Log("PC.log");
    int failed = FindLine(pc, "ExtDLL: VEXOEXTDLLIOCTL_CREATE of 'x.dll' return 0x00000003");
    ASSERT_GE(failed, 0);
    EXPECT_EQ(pc[failed].level, "ERROR");
    EXPECT_EQ(FindLine(pc, "Success load and create 'x.dll'"), -1);
    EXPECT_GE(FindLine(pc, "ExtDLL: Success load and create 'y.dll' [1.2.03.0405]"), 0);

    std::vector<Record> x = run.Records("x.dll");
    // The load sequence up to and including CREATE, without the 10 that would follow a success.
    EXPECT_EQ(LeadingCodes(x, 6), (std::vector<uint32_t>{5, 6, 7, 8, 9, 1}));
    EXPECT_TRUE(WithCode(x, 10).empty()) << "no version request after a failed CREATE";
    // Still registered: it hears the board events and messages, and is destroyed.
    EXPECT_EQ(WithCode(x, 11).size(), 1u);
    // One each: the run has a single PCI list (code 11), and its single board connects once (code
    // 68).
    EXPECT_EQ(WithCode(x, 68).size(), 1u);
    EXPECT_FALSE(WithCode(x, 2).empty());
    ASSERT_FALSE(x.empty());
    EXPECT_EQ(x.back().line.rfind("code=3 ", 0), 0u) << x.back().line;
    // The slot after it behaves normally.
    EXPECT_FALSE(WithCode(run.Records("y.dll"), 2).empty());
}

// Fills all 32 slots and checks both sides of the limit: ext31.dll is the last to get a slot,
// ext32.dll the first to be turned away.
TEST_F(ExtensionLoading, ThirtyThirdExtensionIsSkipped) {
    // Sorted first: neither takes a slot.
    run.AddExtension("probe_no_export", "aa_noexport.dll");
    // Both names sort before "ext", so they are tried while all slots are free. If a failed load
    // used up a slot, fewer than 32 recorders would load.
    run.AddExtensionFile("ab_broken.dll", "no shared object");
    for (int i = 0; i < 33; ++i) run.AddExtension("probe_recorder", Name(i));
    RunOneBoard();

    std::vector<LogLine> pc = run.Log("PC.log");
    EXPECT_EQ(CountLines(pc, "ExtDLL: Success load and create"), 32);
    for (int i = 0; i < 32; ++i) EXPECT_GE(FindLine(pc, "Success load and create '" + Name(i) + "'"), 0) << i;
    // The recorders are numbered from 0, so ext32.dll is the 33rd and, by sorted name, the last to
    // be tried.
    int skipped = FindLine(pc, "ExtDLL: No free slot for 'ext32.dll' (at most 32 extensions), skip dll");
    ASSERT_GE(skipped, 0);
    EXPECT_EQ(pc[skipped].level, "ERROR");
    EXPECT_EQ(FindLine(pc, "Success load and create 'ext32.dll'"), -1);
    EXPECT_FALSE(run.HasRecords("ext32.dll")) << "the 33rd extension was never called";
    // A board event reaching the highest slot shows that the events go through the whole table and
    // don't stop one short.
    EXPECT_FALSE(WithCode(run.Records("ext31.dll"), 68).empty()) << "the 32nd hears the board events";
}

}  // namespace
}  // namespace exthost
