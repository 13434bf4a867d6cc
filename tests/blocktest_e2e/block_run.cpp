/*
 * Runs the real program in a temporary directory against the simulated library and takes its
 * console output and log files apart for the tests. The constructor lays out the directory,
 * SetBench may then replace the bench configuration, and Run starts the program and drives it
 * through its standard input. Log files are read from the same run directory, which one object
 * keeps across several runs.
 */
#include "block_run.h"

#include <chrono>
#include <filesystem>

#include "support/temp_dir.h"

namespace blocktest_e2e {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& output) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < output.size()) {
        size_t end = output.find('\n', pos);
        // A last line without a newline still counts, while a final newline adds no empty line.
        // Empty lines in between are kept.
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        pos = end + 1;
    }
    return lines;
}

std::vector<std::string> ErrorLines(const std::string& output) {
    std::vector<std::string> errors;
    for (auto& line : Lines(output))
        if (line.rfind("ERROR", 0) == 0) errors.push_back(line);
    return errors;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search goes on behind each hit, so overlapping hits count once and "aaaa" holds "aa"
    // twice. The part must have at least one character, or the search would not advance.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

BlockRun::BlockRun() {
    binDir_ = dir_.file("bin");
    runDir_ = dir_.file("run");
    benchPath_ = dir_.file("bench.ini");
    fs::create_directories(binDir_);
    fs::create_directories(runDir_);
    testsupport::PlaceProgram(VEXOIO_PATH, fs::path(binDir_) / "vexoio");
    testsupport::PlaceLibrary(VEXO_DLL_PATH, fs::path(binDir_) / "VEXO.dll");
    // Creates the file that VEXOSIM_CONFIG names, so it exists even when a test never calls
    // SetBench.
    SetBench("");
}

void BlockRun::SetBench(const std::string& ini) {
    testsupport::WriteFile(benchPath_, ini);
}

std::string BlockRun::FirmwareDir() {
    return VEXO_FIRMWARE_DIR;
}

platform::ProcessOutcome BlockRun::Run(const std::vector<std::string>& args, const std::vector<Step>& steps,
                                       uint32_t timeoutMs) {
    platform::ChildProcess child;
    platform::ProcessOptions options;
    options.workingDirectory = runDir_;
    options.setEnv = {{"VEXOSIM_CONFIG", benchPath_}};
    options.unsetEnv = {"TERM"};
    // A program that does not start yields a default outcome.
    if (!child.Start(binDir_ + "/vexoio", args, options)) return {};
    // All steps share this one deadline; the final Wait then gets the full time again.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t from = 0;
    for (const Step& step : steps) {
        size_t found = std::string::npos;
        while (found == std::string::npos && std::chrono::steady_clock::now() < end) {
            found = child.OutputSoFar().find(step.waitFor, from);
            // The program never prints this byte: the call only collects its output for a while.
            if (found == std::string::npos) child.WaitForOutput(std::string(1, '\x01'), 20);
        }
        if (found == std::string::npos) {
            child.WriteStdin("\x1b");
            break;
        }
        // The next step searches behind this hit, so two steps with the same text wait for two
        // separate occurrences.
        from = found + step.waitFor.size();
        child.WriteStdin(step.keys);
    }
    return child.Wait(timeoutMs);
}

std::string BlockRun::BlockTestLog() const {
    return RunFile("BlockTest.log");
}

std::string BlockRun::RunFile(const std::string& name) const {
    return testsupport::ReadFile((fs::path(runDir_) / name).string());
}

}  // namespace blocktest_e2e
