#pragma once
// One run of the real vexoio with extensions, against the simulated library.
//
// Layout in a fresh temporary directory:
//   bin/vexoio              copy (or hard link) of the built program
//   bin/VEXO.dll            link to the built simulator
//   bin/vexoextdlls/*.dll   the test extensions the test asked for, under the names it chose
//   bench.ini               the simulated bench (VEXOSIM_CONFIG)
//   probe/                  the extensions' record and plan files (VEXO_PROBE_DIR)
//   run/                    working directory: the log files
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace exthost {

// One log line split into its columns (the text without the trailing blank that the host's
// line end leaves).
struct LogLine {
    std::string level;  // "INFO ", "WARN ", ...
    std::string board;  // "PC " or "b,c" for board b, core c
    std::string file;   // source file column, blanks stripped
    std::string text;
};

std::vector<LogLine> ParseLog(const std::string& contents);
// Index of the first line at or after `from` whose text contains `part`, or -1.
int FindLine(const std::vector<LogLine>& lines, const std::string& part, int from = 0);
int CountLines(const std::vector<LogLine>& lines, const std::string& part);

// One record line of a test extension, split into its "key=value" words.
struct Record {
    std::string line;
    uint32_t Number(const std::string& key) const;     // decimal; 0xFFFFFFFF when missing
    uint32_t HexNumber(const std::string& key) const;  // hexadecimal; 0xFFFFFFFF when missing
    std::string Value(const std::string& key) const;
    bool Has(const std::string& key) const;
};

class HostRun {
  public:
    HostRun();
    ~HostRun();

    // Copies a built test extension (e.g. "probe_recorder") into vexoextdlls as `asName`.
    void AddExtension(const std::string& probe, const std::string& asName);
    // A shared object given by its path, copied into vexoextdlls as `asName`.
    void AddExtensionFrom(const std::string& path, const std::string& asName);
    // Any file in vexoextdlls (e.g. one that is no shared object).
    void AddExtensionFile(const std::string& name, const std::string& contents);
    void SetBench(const std::string& ini);
    void SetPlan(const std::string& extensionName, const std::string& plan);

    // Command-line words for n boards: each a PCI board loaded from the sample out file.
    static std::vector<std::string> PciBoards(uint32_t n);
    static std::string OutFile();

    bool Start(const std::vector<std::string>& args);
    // Waits (draining the program's output) until the console output holds the text.
    bool WaitForOutput(const std::string& text, uint32_t timeoutMs = 10000);
    // Waits until the predicate holds, draining the program's output meanwhile.
    bool WaitUntil(const std::function<bool()>& done, uint32_t timeoutMs = 10000);
    void PressEscape();
    // Presses Escape and waits for the end.
    platform::ProcessOutcome Finish(uint32_t timeoutMs = 30000);
    // Sends the signal (SIGINT, SIGTERM) instead and waits for the end.
    platform::ProcessOutcome FinishBySignal(int signal, uint32_t timeoutMs = 30000);

    std::vector<Record> Records(const std::string& extensionName) const;
    bool HasRecords(const std::string& extensionName) const;
    std::string ReadRecordFile(const std::string& fileName) const;
    std::vector<LogLine> Log(const std::string& logName) const;
    std::string Output() { return child_.OutputSoFar(); }

    const std::string& ProbeDir() const { return probeDir_; }

  private:
    testsupport::TempDir dir_;
    std::string binDir_, extDir_, probeDir_, runDir_, benchPath_;
    platform::ChildProcess child_;
    bool started_ = false;
    bool finished_ = false;
};

// Records of one code ("code=N") among the records.
std::vector<Record> WithCode(const std::vector<Record>& records, uint32_t code);

// Text of a sanitizer report in the program's standard error, or empty.
std::string SanitizerReport(const std::string& err);

}  // namespace exthost
