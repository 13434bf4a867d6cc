#pragma once
// Runs of the real vexoio against the simulated library for the block test.
//
// Layout in a fresh temporary directory:
//   bin/vexoio     hard link (or copy) of the built program
//   bin/VEXO.dll   link to the built simulator (the program's default library)
//   bench.ini      the simulated bench (VEXOSIM_CONFIG)
//   run/           working directory: the log files and "BlockTest.log"
#include <cstdint>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace blocktest_e2e {

constexpr const char* kDispatched = "bytes data dispatched";

// A console line without its line end.
std::vector<std::string> Lines(const std::string& output);
// Lines whose level column is "ERROR".
std::vector<std::string> ErrorLines(const std::string& output);
size_t Count(const std::string& text, const std::string& part);

class BlockRun {
  public:
    BlockRun();

    void SetBench(const std::string& ini);

    // One step of a run: wait until the output holds the text (after where the previous step
    // found its own), then write the keys to the program's standard input.
    struct Step {
        std::string waitFor;
        std::string keys;
    };

    // Starts vexoio with the arguments in the run directory, takes the steps and waits for the
    // end. A step whose text does not come within the time presses Escape at once; the
    // outcome then lacks the text. By default: Escape after the first batch report.
    platform::ProcessOutcome Run(const std::vector<std::string>& args,
                                 const std::vector<Step>& steps = {{kDispatched, "\x1b"}},
                                 uint32_t timeoutMs = 20000);

    std::string BlockTestLog() const;
    std::string RunFile(const std::string& name) const;
    const std::string& RunDir() const { return runDir_; }

    static std::string FirmwareDir();

  private:
    testsupport::TempDir dir_;
    std::string binDir_, runDir_, benchPath_;
};

}  // namespace blocktest_e2e
