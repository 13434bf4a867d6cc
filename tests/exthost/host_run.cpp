/*
 * Runs the real program as a child process in a temporary directory of its own and turns the files
 * it leaves behind into values that tests can compare. The constructor lays out the directories,
 * the program and a default bench; extensions, bench and plans are then added, and Start passes
 * their locations on through the environment and the working directory. Tests wait on console
 * output or on a condition, end the run by Escape or a signal, and read logs and records back from
 * disk. Two flags record whether a started child has still to be waited for.
 */
#include "host_run.h"

#include <chrono>
#include <filesystem>

#include "support/temp_dir.h"
#include <sstream>
#include <thread>

namespace exthost {

namespace fs = std::filesystem;

namespace {

// Width of the fixed columns before the text. ParseLog takes the level from 0 to 4, the board from
// 6 to 8 and the file from 31 to 46; the text starts at 54.
constexpr size_t kPrefixLength = 54;

std::string Trim(std::string s) {
    size_t b = s.find_first_not_of(' ');
    size_t e = s.find_last_not_of(' ');
    // A string of blanks has no first non-blank, and substr from npos would throw, so that case
    // returns an empty string first.
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

}  // namespace

std::vector<LogLine> ParseLog(const std::string& contents) {
    std::vector<LogLine> lines;
    size_t pos = 0;
    while (pos < contents.size()) {
        size_t end = contents.find("\r\n", pos);
        // A last line without a line end still counts as a line. The position then lands beyond
        // the size, which ends the loop.
        if (end == std::string::npos) end = contents.size();
        std::string raw = contents.substr(pos, end - pos);
        pos = end + 2;
        LogLine l;
        // Keeps the column cuts within the string. A shorter line goes whole into the text and
        // leaves level, board and file empty, which callers can use to tell it apart.
        if (raw.size() >= kPrefixLength) {
            l.level = raw.substr(0, 5);
            l.board = raw.substr(6, 3);
            l.file = Trim(raw.substr(31, 16));
            l.text = raw.substr(kPrefixLength);
            // Takes off one blank at most, so further blanks belonging to the message stay.
            if (!l.text.empty() && l.text.back() == ' ') l.text.pop_back();
        } else {
            l.text = raw;
        }
        lines.push_back(std::move(l));
    }
    return lines;
}

// A negative start counts as 0, and a start past the end gives -1. Callers can therefore pass the
// last hit plus one without checking it.
int FindLine(const std::vector<LogLine>& lines, const std::string& part, int from) {
    for (size_t i = static_cast<size_t>(from < 0 ? 0 : from); i < lines.size(); ++i)
        if (lines[i].text.find(part) != std::string::npos) return static_cast<int>(i);
    return -1;
}

int CountLines(const std::vector<LogLine>& lines, const std::string& part) {
    int n = 0;
    for (const LogLine& l : lines)
        if (l.text.find(part) != std::string::npos) ++n;
    return n;
}

std::string Record::Value(const std::string& key) const {
    std::istringstream in(line);
    std::string word;
    while (in >> word) {
        // The '=' must follow the key directly, so "in" doesn't match a word such as "index=3".
        // The size test comes first and keeps the index in range. For the key "code", the word
        // "code=11" gives "11". The first match wins.
        if (word.size() > key.size() && word.compare(0, key.size(), key) == 0 && word[key.size()] == '=')
            return word.substr(key.size() + 1);
    }
    return "";
}

bool Record::Has(const std::string& key) const {
    // A key with nothing after its '=' counts as missing.
    return !Value(key).empty();
}

uint32_t Record::Number(const std::string& key) const {
    std::string v = Value(key);
    // Without this, stoul would throw on the empty string. The same value results if a record
    // really holds 4294967295.
    if (v.empty()) return 0xFFFFFFFF;
    return static_cast<uint32_t>(std::stoul(v, nullptr, 10));
}

uint32_t Record::HexNumber(const std::string& key) const {
    std::string v = Value(key);
    if (v.empty()) return 0xFFFFFFFF;
    // Base 16 reads digits with or without a 0x prefix, so "10100004" becomes 0x10100004.
    return static_cast<uint32_t>(std::stoul(v, nullptr, 16));
}

std::vector<Record> WithCode(const std::vector<Record>& records, uint32_t code) {
    std::vector<Record> out;
    // The blank after the number separates code 1 from 10 and 11. A record that ends right after
    // its code isn't matched.
    for (const Record& r : records)
        if (r.line.rfind("code=" + std::to_string(code) + " ", 0) == 0) out.push_back(r);
    return out;
}

// Markers are tried in list order, so with several reports the result starts at the first marker
// in the list, not at the earliest in the text. It is cut to 4000 characters to keep failure
// messages readable.
std::string SanitizerReport(const std::string& err) {
    for (const char* marker : {"ERROR: AddressSanitizer", "WARNING: ThreadSanitizer",
                               "runtime error:", "ERROR: LeakSanitizer", "ThreadSanitizer:"}) {
        size_t at = err.find(marker);
        if (at != std::string::npos) return err.substr(at, 4000);
    }
    return "";
}

HostRun::HostRun() {
    fs::path root = dir_.path();
    binDir_ = (root / "bin").string();
    extDir_ = (root / "bin" / "vexoextdlls").string();
    probeDir_ = (root / "probe").string();
    runDir_ = (root / "run").string();
    benchPath_ = (root / "bench.ini").string();
    // Creates bin as well, as the parent of vexoextdlls, so it has to come before the program and
    // the library are placed there.
    fs::create_directories(extDir_);
    fs::create_directories(probeDir_);
    fs::create_directories(runDir_);
    testsupport::PlaceProgram(VEXOIO_PATH, fs::path(binDir_) / "vexoio");
    testsupport::PlaceLibrary(VEXO_DLL_PATH, fs::path(binDir_) / "VEXO.dll");
    // Default for tests that don't call SetBench, which writes to the same path.
    SetBench("[Bench]\nPciBoards=2\n[Pci1]\nCpu=1\n");
}

HostRun::~HostRun() {
    // Reached when a test leaves early, for instance by a failed ASSERT. The wait comes before the
    // members are destroyed, so the directory still exists while it runs.
    if (started_ && !finished_) child_.Wait(1);
}

void HostRun::AddExtension(const std::string& probe, const std::string& asName) {
    // A copy, never a link: the loader would take two links to one file for one library.
    fs::copy_file(fs::path(TEST_EXT_DIR) / (probe + ".dll"), fs::path(extDir_) / asName,
                  fs::copy_options::overwrite_existing);
}

void HostRun::AddExtensionFrom(const std::string& path, const std::string& asName) {
    fs::copy_file(path, fs::path(extDir_) / asName, fs::copy_options::overwrite_existing);
}

void HostRun::AddExtensionFile(const std::string& name, const std::string& contents) {
    testsupport::WriteFile((fs::path(extDir_) / name).string(), contents);
}

void HostRun::SetBench(const std::string& ini) {
    testsupport::WriteFile(benchPath_, ini);
}

void HostRun::SetPlan(const std::string& extensionName, const std::string& plan) {
    // The extension name keeps its suffix: the plan for a.dll is a.dll.plan, next to its record
    // file a.dll.rec.
    testsupport::WriteFile(probeDir_ + "/" + extensionName + ".plan", plan);
}

std::string HostRun::OutFile() {
    return std::string(VEXO_FIRMWARE_DIR) + "/vexo_demo.out";
}

std::vector<std::string> HostRun::PciBoards(uint32_t n) {
    return std::vector<std::string>(n, "outfile=" + OutFile());
}

bool HostRun::Start(const std::vector<std::string>& args) {
    platform::ProcessOptions options;
    // Log reads from this same directory, because the program writes its logs to where it runs.
    options.workingDirectory = runDir_;
    options.setEnv = {{"VEXOSIM_CONFIG", benchPath_}, {"VEXO_PROBE_DIR", probeDir_}};
    options.unsetEnv = {"TERM"};
    started_ = child_.Start(binDir_ + "/vexoio", args, options);
    return started_;
}

bool HostRun::WaitForOutput(const std::string& text, uint32_t timeoutMs) {
    return child_.WaitForOutput(text, timeoutMs);
}

bool HostRun::WaitUntil(const std::function<bool()>& done, uint32_t timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the clock, so it gets at least one try even with a timeout of
    // 0.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Called for its draining, the result is dropped: a child whose output pipe is full would
        // block and might never make the condition true.
        child_.OutputSoFar();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void HostRun::PressEscape() {
    child_.WriteStdin("\x1b");
}

platform::ProcessOutcome HostRun::Finish(uint32_t timeoutMs) {
    PressEscape();
    // Keeps the destructor from waiting a second time for the same child.
    finished_ = true;
    return child_.Wait(timeoutMs);
}

platform::ProcessOutcome HostRun::FinishBySignal(int signal, uint32_t timeoutMs) {
    child_.Signal(signal);
    finished_ = true;
    return child_.Wait(timeoutMs);
}

bool HostRun::HasRecords(const std::string& extensionName) const {
    return fs::exists(probeDir_ + "/" + extensionName + ".rec");
}

std::string HostRun::ReadRecordFile(const std::string& fileName) const {
    return testsupport::ReadFile(probeDir_ + "/" + fileName);
}

std::vector<Record> HostRun::Records(const std::string& extensionName) const {
    std::vector<Record> records;
    std::istringstream in(ReadRecordFile(extensionName + ".rec"));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) records.push_back(Record{line});
    return records;
}

std::vector<LogLine> HostRun::Log(const std::string& logName) const {
    return ParseLog(testsupport::ReadFile(runDir_ + "/" + logName));
}

}  // namespace exthost
