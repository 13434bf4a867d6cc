#pragma once
// One run of the real vexoio against the simulated library, in a fresh temporary directory:
//   bin/vexoio              hard link (or copy) of the built program
//   bin/VEXO.dll            link to the built simulator
//   bin/vexoextdlls/        extensions, only when a test adds one
//   bench.ini               the simulated bench (VEXOSIM_CONFIG)
//   run/                    working directory: the log files
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace bringup {

// One line of the host's layout, split into its columns.
struct LogLine {
    std::string raw;    // the whole line without CR LF
    std::string level;  // "INFO ", "ERROR", ... (empty for a line not in the layout)
    std::string board;  // "PC " or "b,c"
    std::string file;   // source file column without the padding
    std::string text;   // everything behind the prefix (a host text keeps its trailing blank)
    bool IsHost() const { return board == "PC "; }
};

// Splits text into lines at CR LF; empty lines (the banners' spacing) are left out.
std::vector<LogLine> ParseLines(const std::string& contents);
// Index of the first line at or after `from` whose text contains `part`, or -1.
int FindLine(const std::vector<LogLine>& lines, const std::string& part, int from = 0);
int CountLines(const std::vector<LogLine>& lines, const std::string& part);
// The texts of the lines at level "ERROR".
std::vector<std::string> ErrorTexts(const std::vector<LogLine>& lines);
// The raw lines, sorted: for comparing two sinks that got the same lines from several threads.
std::vector<std::string> SortedRaw(const std::vector<LogLine>& lines);
// The lines in the host's layout (banners and other texts left out).
std::vector<LogLine> LayoutLines(const std::vector<LogLine>& lines);
// Number of times `part` occurs in text.
size_t CountOf(const std::string& text, const std::string& part);

// The built sample firmware.
std::string FirmwareFile(const std::string& name);

class VexoioRun {
  public:
    VexoioRun();
    ~VexoioRun();
    VexoioRun(const VexoioRun&) = delete;
    VexoioRun& operator=(const VexoioRun&) = delete;

    void SetBench(const std::string& ini);
    // Copies a file into bin/vexoextdlls under the given name.
    void AddExtension(const std::string& from, const std::string& asName);
    // A file in the temporary directory (outside run/); returns its path.
    std::string WriteFile(const std::string& name, const std::string& contents);
    std::string PathOf(const std::string& name) const { return dir_.file(name); }

    bool Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {});
    bool WaitForOutput(const std::string& text, uint32_t timeoutMs = 10000);
    // Waits until the predicate holds for the console output so far.
    bool WaitUntil(const std::function<bool(const std::string& output)>& done, uint32_t timeoutMs = 10000);
    // True when the program is still running after waitMs (its output is drained meanwhile).
    bool StillRunningAfter(uint32_t waitMs);
    void Keys(const std::string& bytes);
    void Signal(int sig);
    // Stops reading the console, as `vexoio | head` does: the program's next console write
    // meets a broken pipe. What was read before stays in Output().
    void CloseOutput();
    // Waits for the end (the program is killed after timeoutMs).
    platform::ProcessOutcome Wait(uint32_t timeoutMs = 20000);
    // Escape, then the end.
    platform::ProcessOutcome Finish(uint32_t timeoutMs = 20000);
    std::string Output() { return child_.OutputSoFar(); }

    std::string ReadLog(const std::string& name) const;
    std::vector<LogLine> Log(const std::string& name) const { return ParseLines(ReadLog(name)); }
    // Names of the files in the working directory.
    std::vector<std::string> RunFiles() const;
    const std::string& RunDir() const { return runDir_; }
    const std::string& BinDir() const { return binDir_; }

  private:
    testsupport::TempDir dir_;
    std::string binDir_, runDir_, benchPath_;
    bool benchSet_ = false;
    platform::ChildProcess child_;
    bool started_ = false;
    bool finished_ = false;
};

// Describes how a run ended, for assertion messages.
std::string Describe(const platform::ProcessOutcome& r);
// The result print of a request that the simulated board completed with this system error: the
// marker that shows the request in the host's log.
std::string MarkerResult(uint32_t winApiErr);
// Every line the program wrote reached the all-lines file, and each origin's file (the host's
// and these boards'); the console showed the same lines as the all-lines file.
void ExpectCompleteFiles(const VexoioRun& run, const std::string& console,
                         const std::vector<std::string>& boardLogs);

// The run ended by itself with this exit code and wrote nothing to standard error (where a
// sanitizer would report).
::testing::AssertionResult EndedWith(const platform::ProcessOutcome& r, int exitCode);

}  // namespace bringup
