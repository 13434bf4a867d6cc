#include "vexoio_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "support/temp_dir.h"

namespace bringup {

namespace fs = std::filesystem;

namespace {

// The prefix ends with the colon at index 53, so the text column begins at index 54.
constexpr size_t kPrefixLength = 54;

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    size_t e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

}  // namespace

std::vector<LogLine> ParseLines(const std::string& contents) {
    std::vector<LogLine> lines;
    size_t pos = 0;
    while (pos < contents.size()) {
        size_t end = contents.find("\r\n", pos);
        if (end == std::string::npos) end = contents.size();
        LogLine l;
        l.raw = contents.substr(pos, end - pos);
        // Steps over CR LF. For a last line without one, end is contents.size(), so pos goes past
        // the size and the loop stops.
        pos = end + 2;
        if (l.raw.empty()) continue;
        // The size test has to come first because it makes index 53 readable. A line of exactly 54
        // characters is accepted and gets an empty text.
        if (l.raw.size() >= kPrefixLength && l.raw[5] == ':' && l.raw[53] == ':') {
            l.level = l.raw.substr(0, 5);
            l.board = l.raw.substr(6, 3);
            // Only this column is trimmed. Level and board keep their padding, so they compare
            // equal only at full width, as in "PC ".
            l.file = Trim(l.raw.substr(31, 16));
            l.text = l.raw.substr(kPrefixLength);
        } else {
            // The level stays empty here, and LayoutLines recognises such lines by that.
            l.text = l.raw;
        }
        lines.push_back(std::move(l));
    }
    return lines;
}

int FindLine(const std::vector<LogLine>& lines, const std::string& part, int from) {
    // A negative start counts as 0, so the -1 of an earlier failed search can be passed in and
    // searches from the first line.
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < lines.size(); ++i)
        if (lines[i].text.find(part) != std::string::npos) return static_cast<int>(i);
    return -1;
}

int CountLines(const std::vector<LogLine>& lines, const std::string& part) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const LogLine& l) {
        return l.text.find(part) != std::string::npos;
    }));
}

std::vector<std::string> ErrorTexts(const std::vector<LogLine>& lines) {
    std::vector<std::string> texts;
    for (const LogLine& l : lines)
        if (l.level == "ERROR") texts.push_back(l.text);
    return texts;
}

std::vector<std::string> SortedRaw(const std::vector<LogLine>& lines) {
    std::vector<std::string> raw;
    for (const LogLine& l : lines) raw.push_back(l.raw);
    std::sort(raw.begin(), raw.end());
    return raw;
}

std::vector<LogLine> LayoutLines(const std::vector<LogLine>& lines) {
    std::vector<LogLine> out;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
                 [](const LogLine& l) { return !l.level.empty(); });
    return out;
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Goes on behind each hit, so overlapping occurrences are not counted: "aa" occurs twice in
    // "aaaa", not three times.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

std::string FirmwareFile(const std::string& name) {
    return std::string(VEXO_FIRMWARE_DIR) + "/" + name;
}

std::string Describe(const platform::ProcessOutcome& r) {
    std::string s =
        r.exited ? "exit code " + std::to_string(r.exitCode) : "signal " + std::to_string(r.termSignal);
    if (r.timedOut) s += " (killed: it outlived the wait)";
    // Only the first 2000 characters of standard error are quoted, which keeps a failure message
    // readable.
    if (!r.err.empty()) s += "\nstderr: " + r.err.substr(0, 2000);
    return s;
}

::testing::AssertionResult EndedWith(const platform::ProcessOutcome& r, int exitCode) {
    // The right exit code is not enough: output on standard error fails the check too, and
    // Describe then quotes it.
    if (r.exited && r.exitCode == exitCode && r.err.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected exit code " << exitCode << ", got " << Describe(r);
}

std::string MarkerResult(uint32_t winApiErr) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", winApiErr);
    return "VEXOResult->   VEXOIOCtlErr=0(0x0000)   VEXOError=0x00000000   VEXODriverError=0(0x00000000)   "
           "WinSockErr=0(0x00000000)   WinAPIErr=" +
           std::to_string(winApiErr) + "(" + hex + ") ";
}

void ExpectCompleteFiles(const VexoioRun& run, const std::string& console,
                         const std::vector<std::string>& boardLogs) {
    std::vector<LogLine> all = run.Log("XXX.XXX.XXX.XXX.log");
    EXPECT_EQ(SortedRaw(LayoutLines(ParseLines(console))), SortedRaw(all));
    std::vector<LogLine> parts = run.Log("PC.log");
    for (const std::string& name : boardLogs) {
        std::vector<LogLine> lines = run.Log(name);
        parts.insert(parts.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(SortedRaw(parts), SortedRaw(all));
}

VexoioRun::VexoioRun() {
    fs::path root = dir_.path();
    binDir_ = (root / "bin").string();
    runDir_ = (root / "run").string();
    benchPath_ = (root / "bench.ini").string();
    fs::create_directories(binDir_);
    fs::create_directories(runDir_);
    testsupport::PlaceProgram(VEXOIO_PATH, fs::path(binDir_) / "vexoio");
    testsupport::PlaceLibrary(VEXO_DLL_PATH, fs::path(binDir_) / "VEXO.dll");
}

VexoioRun::~VexoioRun() {
    // Covers a test that left before Wait or Finish. The child is ended here, while dir_ still
    // exists, because members are destroyed only after this body.
    if (started_ && !finished_) child_.Wait(1);
}

void VexoioRun::SetBench(const std::string& ini) {
    testsupport::WriteFile(benchPath_, ini);
    benchSet_ = true;
}

void VexoioRun::AddExtension(const std::string& from, const std::string& asName) {
    fs::path dir = fs::path(binDir_) / "vexoextdlls";
    fs::create_directories(dir);
    fs::copy_file(from, dir / asName, fs::copy_options::overwrite_existing);
}

std::string VexoioRun::WriteFile(const std::string& name, const std::string& contents) {
    std::string path = dir_.file(name);
    // The qualifier is needed: inside the class, a plain WriteFile would find this member and call
    // itself without end.
    testsupport::WriteFile(path, contents);
    return path;
}

bool VexoioRun::Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    platform::ProcessOptions options;
    options.workingDirectory = runDir_;
    options.setEnv = env;
    // An empty bench file is the default bench; never the tester's own VEXO.ini or settings.
    if (!benchSet_) SetBench("");
    // emplace does not replace an existing key, so a VEXOSIM_CONFIG passed in env wins over the
    // bench file.
    options.setEnv.emplace("VEXOSIM_CONFIG", benchPath_);
    options.unsetEnv = {"TERM"};
    // A failed start leaves started_ false, and the destructor then has no child to wait for.
    started_ = child_.Start(binDir_ + "/vexoio", args, options);
    return started_;
}

bool VexoioRun::WaitForOutput(const std::string& text, uint32_t timeoutMs) {
    return child_.WaitForOutput(text, timeoutMs);
}

bool VexoioRun::WaitUntil(const std::function<bool(const std::string& output)>& done, uint32_t timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The predicate gets the whole output so far, not just the new part, and is tested before the
    // deadline, so it runs at least once even with a timeout of 0.
    while (!done(child_.OutputSoFar())) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Waiting for a text that never comes drains the output for a moment.
        child_.WaitForOutput("\x01never\x01", 5);
    }
    return true;
}

// Judged by elapsed time alone: with waitMs 300, a wait that returns after 40 ms gives false.
bool VexoioRun::StillRunningAfter(uint32_t waitMs) {
    // The wait for a text that never comes ends early only when the program closed its output.
    auto begin = std::chrono::steady_clock::now();
    child_.WaitForOutput("\x01never\x01", waitMs);
    return std::chrono::steady_clock::now() - begin >= std::chrono::milliseconds(waitMs);
}

void VexoioRun::Keys(const std::string& bytes) {
    child_.WriteStdin(bytes);
}

void VexoioRun::Signal(int sig) {
    child_.Signal(sig);
}

void VexoioRun::CloseOutput() {
    child_.CloseStdout();
}

platform::ProcessOutcome VexoioRun::Wait(uint32_t timeoutMs) {
    // Set before waiting, so that the destructor does not wait for the same child again.
    finished_ = true;
    return child_.Wait(timeoutMs);
}

platform::ProcessOutcome VexoioRun::Finish(uint32_t timeoutMs) {
    Keys("\x1b");
    return Wait(timeoutMs);
}

std::string VexoioRun::ReadLog(const std::string& name) const {
    return testsupport::ReadFile(runDir_ + "/" + name);
}

std::vector<std::string> VexoioRun::RunFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(runDir_))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no particular order, so the names are sorted to compare reliably
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace bringup
