// The plug-in with the real program and the simulator at real speed (Speed=1), through the Qt
// dialog (offscreen), as an operator runs it:
//
// - BM_TreeReady/channels:16|128|512: from the program's start until the window shows every
//   channel's ROM record read (the default bench; 4 or 16 boards with four TIRM8 each), and "from
//   map ms", T of the dialog's line "ROM records of N channels read in T ms".
// - BM_Recording512: the CPU time of the whole process (program, library, plug-in) per second of
//   recording all 512 channels, four streams each, into 2,048 files; "core %" is that share of
//   one core. BM_BareFileWrites: the bare loop that writes the same bytes (2,048,000 a second of
//   signal) into 2,048 files in 4,096-byte pieces, as CPU time per second of signal. The ratio of
//   the two is printed after the run, and the recording's CPU broken down by thread (the
//   threads named alike, "vexo-board3" and "vexo-board7", added up): share of one core, and
//   the times a second that the threads slept (each one a wake-up after) and were preempted.
// - BM_Calibration/channels:16|128|512: a whole calibration as the operator runs it, Calibrate
//   pressed once every channel's record is read and OK at each of the three prompts as soon as
//   it opens: "ms" from the press until the summary box, "signal s" the part of it that the
//   signal itself takes (three blocks of 2,048 samples at 500 a second, their 3 s pauses, the
//   first write's 1 s and the check's block after the write), "writes s" from the last
//   prompt's answer plus its block and pause until the summary (the ROM writes, board by board,
//   and the last channel's check), and "calibrated", the channels the summary counts.
// - BM_RecordWhileATreeIsBuilt: board 0 (8 channels) records while board 1 builds its tree of 256
//   channels (about 18 s of ROM reads): the messages the plug-in refused and the breaks in board
//   0's W0 sines, which must both be 0.
//
// Each case runs the program in a process of its own (Qt binds the dialog to the first thread
// that made an application object), laid out as an installed program: this benchmark's
// executable beside the simulator as VEXO.dll and the plug-in in vexoextdlls/. The pinned rows
// bind that process to one CPU before the program starts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "calibration_files.h"
#include "cpu_pin.h"
#include "dialog_driver.h"
#include "exthost/host_run.h"
#include "host_thread.h"
#include "platform/cpu_time.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/thread_stats.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace tirm_e2e;

constexpr const char* kRootVariable = "TIRM_BENCH_ROOT";
constexpr const char* kCaseVariable = "TIRM_BENCH_CASE";
constexpr const char* kResultPrefix = "[ result ] ";
constexpr uint32_t kStartMs = 180000;
constexpr uint32_t kUiMs = 30000;
constexpr uint32_t kCaseMs = 600000;
constexpr const char* kTreeLine = "ROM records of ";
constexpr const char* kNotCalibrated = "Не откалиброван";
constexpr const char* kRecording = "Запись осциллограмм ";
constexpr const char* kRefusedLine = "ExtDLL: VEXOEXTDLLIOCTL_ONMESSAGE of 'ExtTIRM.dll' return 0x00000003";
const char* const kOscillogramBoxes[] = {"Провод 0 (W0)", "Провод 1 (W1)", "Разница (UW)", "Итоговое (US)"};
constexpr double kRecordSeconds = 10;
constexpr uint32_t kRecordedChannels = 512;
constexpr size_t kBytesPerSignalSecond = size_t{kRecordedChannels} * 4 * 500 * 2;
constexpr size_t kPieceBytes = 4096;

using Results = std::map<std::string, double>;

// --- The case's own process ---

std::string BoardsBench(uint32_t boards) {
    std::string bench = "[Bench]\nHeartbeatMs=0\nPciBoards=" + std::to_string(boards) + "\n";
    for (uint32_t b = 0; b < boards; ++b)
        bench += "[Pci" + std::to_string(b) + "]\nCpu=1\n[Tirm" + std::to_string(b) +
                 "]\nMap=board, tirm8 1, tirm8 2, tirm8 3, tirm8 4\n";
    return bench;
}

std::vector<std::string> BoardsCommandLine(uint32_t boards) {
    if (boards == 2) return DefaultBenchCommandLine();
    std::vector<std::string> args;
    for (uint32_t b = 0; b < boards; ++b) args.push_back("outfile=" + std::string(VEXO_FIRMWARE_DIR) + "/vexo_demo.out");
    return args;
}

std::vector<exthost::LogLine> ProgramLog() {
    return exthost::ParseLog(testsupport::ReadFile("PC.log"));
}

// "... ROM records of 512 channels read in 2301 ms": channels and milliseconds.
std::optional<std::pair<double, double>> TreeLine(const std::vector<exthost::LogLine>& log) {
    for (const exthost::LogLine& line : log) {
        size_t at = line.text.find(kTreeLine);
        if (at == std::string::npos) continue;
        unsigned channels = 0, ms = 0;
        if (std::sscanf(line.text.c_str() + at, "ROM records of %u channels read in %u ms", &channels, &ms) == 2)
            return std::pair<double, double>(channels, ms);
    }
    return std::nullopt;
}

uint64_t RefusedMessages(const std::vector<exthost::LogLine>& log) {
    uint64_t refused = 0;
    for (const exthost::LogLine& line : log) {
        if (line.text.rfind(kRefusedLine, 0) != 0) continue;
        size_t comma = line.text.find(", ");
        uint64_t count = comma == std::string::npos ? 1 : std::strtoull(line.text.c_str() + comma + 2, nullptr, 10);
        refused += std::max<uint64_t>(count, 1);
    }
    return refused;
}

// A sample and the one a period of the 50 Hz sine before (10 samples) differ by the noise only.
uint64_t SineBreaks(const std::vector<int16_t>& samples) {
    uint64_t breaks = 0;
    bool inBreak = false;
    for (size_t i = 10; i < samples.size(); ++i) {
        bool off = std::abs(samples[i] - samples[i - 10]) > 40;
        breaks += off && !inBreak;
        inBreak = off;
    }
    return breaks;
}

// A thread's name without the number that tells threads of a kind apart.
std::string ThreadKind(const std::string& name) {
    size_t end = name.find_last_not_of("0123456789");
    return end == std::string::npos ? "unnamed" : name.substr(0, end + 1);
}

// Per kind of thread, over the window: "thread:<kind>:cpu_pct|waits_s|preempted_s|count".
void ThreadBreakdown(const std::vector<platform::ThreadStats>& before,
                     const std::vector<platform::ThreadStats>& after, double wall, Results& results) {
    for (const platform::ThreadStats& a : after) {
        platform::ThreadStats b;
        for (const platform::ThreadStats& t : before)
            if (t.id == a.id) b = t;
        const std::string key = "thread:" + ThreadKind(a.name) + ":";
        results[key + "cpu_pct"] += (a.cpuSeconds - b.cpuSeconds) / wall * 100;
        results[key + "waits_s"] += static_cast<double>(a.waits - b.waits) / wall;
        results[key + "preempted_s"] += static_cast<double>(a.preemptions - b.preemptions) / wall;
        results[key + "count"] += 1;
    }
}

int RecordedSeconds(const std::string& status) {
    if (status.rfind(kRecording, 0) != 0) return -1;
    return std::atoi(status.c_str() + std::string_view(kRecording).size());
}

bool CheckOscillogramBoxes(DialogDriver& dialog) {
    for (const char* box : kOscillogramBoxes)
        if (!dialog.ClickControl(box)) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kUiMs);
    for (const char* box : kOscillogramBoxes)
        while (dialog.ControlChecked(box) != std::optional<bool>(true))
            if (std::chrono::steady_clock::now() > deadline) return false;
    return true;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Every row read as the window shows it; the dialog's own line when it gives one (a build of the
// plug-in without it is measured by the rows alone).
std::string TreeCase(uint32_t boards, Results& results) {
    const size_t channels = boards == 2 ? 16 : boards * 32;
    const auto started = std::chrono::steady_clock::now();
    HostThread host(BoardsCommandLine(boards));
    DialogDriver dialog;
    if (!dialog.WaitForWindow(kStartMs)) return "no window";
    const bool read = dialog.WaitForChannels(
        [channels](const std::vector<ChannelRow>& rows) {
            return rows.size() == channels && std::all_of(rows.begin(), rows.end(), [](const ChannelRow& r) {
                       return r.status == kNotCalibrated;
                   });
        },
        kStartMs);
    if (!read) return "the rows are not all read";
    results["ms"] = Seconds(started) * 1000;
    host.WaitForLog(kTreeLine, 1000);
    if (host.Stop(kStartMs) != std::optional<int>(0)) return "the program did not end well";
    if (std::optional<std::pair<double, double>> line = TreeLine(ProgramLog())) {
        results["channels"] = line->first;
        results["from_map_ms"] = line->second;
    }
    return {};
}

std::string CalibrationCase(uint32_t boards, Results& results) {
    const size_t channels = boards == 2 ? 16 : boards * 32;
    HostThread host(BoardsCommandLine(boards));
    DialogDriver dialog;
    if (!dialog.WaitForWindow(kStartMs)) return "no window";
    const bool read = dialog.WaitForChannels(
        [channels](const std::vector<ChannelRow>& rows) {
            return rows.size() == channels && std::all_of(rows.begin(), rows.end(), [](const ChannelRow& r) {
                       return r.status == kNotCalibrated && r.checked;
                   });
        },
        kStartMs);
    if (!read) return "the rows are not all read and checked";
    const auto pressed = std::chrono::steady_clock::now();
    if (!dialog.ClickControl("Откалибровать")) return "no Calibrate button";
    for (int prompt = 0; prompt < 3; ++prompt)
        if (!dialog.AnswerBox(BoxButton::Ok, kStartMs)) return "prompt " + std::to_string(prompt + 1) + " never opens";
    const double lastPromptS = Seconds(pressed);
    std::vector<ShownBox> summaries;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
    while ((summaries = dialog.SummaryBoxes()).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (summaries.empty()) return "no summary";
    const double totalS = Seconds(pressed);
    unsigned calibrated = 0;
    std::sscanf(summaries[0].text.c_str(), "Откалибровано: %u", &calibrated);
    if (host.Stop(kStartMs) != std::optional<int>(0)) return "the program did not end well";
    constexpr double kBlockS = 2048.0 / 500, kPauseS = 3, kFirstWriteS = 1;
    results["ms"] = totalS * 1000;
    results["signal_s"] = 3 * (kBlockS + kPauseS) + kFirstWriteS + kBlockS;
    results["writes_s"] = totalS - lastPromptS - kBlockS - kPauseS;
    results["calibrated"] = calibrated;
    return {};
}

std::string RecordingCase(Results& results) {
    HostThread host(BoardsCommandLine(16));
    DialogDriver dialog;
    if (!dialog.WaitForWindow(kStartMs)) return "no window";
    auto all = [](auto predicate) {
        return [predicate](const std::vector<ChannelRow>& rows) {
            return rows.size() == kRecordedChannels && std::all_of(rows.begin(), rows.end(), predicate);
        };
    };
    if (!dialog.WaitForChannels(all([](const ChannelRow& r) { return r.status == kNotCalibrated && r.checked; }),
                                kStartMs))
        return "the channels are not all checked and read";
    if (!CheckOscillogramBoxes(dialog)) return "the oscillogram boxes stay clear";
    if (!dialog.ClickControl("Осциллограммы")) return "no Oscillograms button";
    if (!dialog.WaitForChannels(all([](const ChannelRow& r) { return RecordedSeconds(r.status) >= 1; }), kStartMs))
        return "the channels do not record";
    // The window measured: nothing of this thread but a sleep.
    const std::vector<platform::ThreadStats> threadsBefore = platform::ProcessThreadStats();
    const double cpuBefore = platform::ProcessCpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(kRecordSeconds));
    const double cpu = platform::ProcessCpuSeconds() - cpuBefore;
    const double wall = Seconds(started);
    ThreadBreakdown(threadsBefore, platform::ProcessThreadStats(), wall, results);
    if (!dialog.ClickControl("Остановить")) return "no Stop button";
    dialog.WaitForChannels(all([](const ChannelRow& r) { return RecordedSeconds(r.status) < 0; }), kUiMs);
    if (host.Stop(kStartMs) != std::optional<int>(0)) return "the program did not end well";
    results["cpu_per_s"] = cpu / wall;
    results["refused"] = static_cast<double>(RefusedMessages(ProgramLog()));
    return {};
}

std::string BuildWhileRecordingCase(Results& results) {
    HostThread host(BoardsCommandLine(4));
    // Only the first two boards are on the bench: the others' bring-up fails and the program
    // goes on with these two.
    DialogDriver dialog;
    if (!dialog.WaitForWindow(kStartMs)) return "no window";
    auto boardZeroRead = [](const std::vector<ChannelRow>& rows) {
        size_t read = 0;
        for (const ChannelRow& r : rows) read += r.board == 0 && r.status == kNotCalibrated && r.checked;
        return read == 8;
    };
    if (!dialog.WaitForChannels(boardZeroRead, kStartMs)) return "board 0 does not come up";
    if (!CheckOscillogramBoxes(dialog)) return "the oscillogram boxes stay clear";
    const auto clicked = std::chrono::steady_clock::now();
    if (!dialog.ClickControl("Осциллограммы")) return "no Oscillograms button";
    if (!host.WaitForLog(kTreeLine, kStartMs)) return "board 1's tree is never complete";
    results["tree_after_click_s"] = Seconds(clicked);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::vector<ChannelRow> rows = dialog.Channels();
    double gaps = 0;
    for (const ChannelRow& r : rows)
        gaps += r.status.find("Пропуски") != std::string::npos || r.status.find("Ошибка") != std::string::npos;
    if (!dialog.ClickControl("Остановить")) return "no Stop button";
    dialog.WaitForChannels(
        [](const std::vector<ChannelRow>& r) {
            return std::none_of(r.begin(), r.end(), [](const ChannelRow& c) { return RecordedSeconds(c.status) >= 0; });
        },
        kUiMs);
    if (host.Stop(kStartMs) != std::optional<int>(0)) return "the program did not end well";
    double breaks = 0, samples = 0;
    for (const OscillogramFile& f : OscillogramFiles(fs::current_path())) {
        if (f.stream != "W0" || f.channel.rfind("B0", 0) != 0) continue;
        breaks += static_cast<double>(SineBreaks(f.samples));
        samples += static_cast<double>(f.samples.size());
    }
    results["refused"] = static_cast<double>(RefusedMessages(ProgramLog()));
    results["board0_w0_samples"] = samples;
    results["breaks"] = breaks;
    results["channels_with_gaps"] = gaps;
    return {};
}

int RunCase(const std::string& name) {
    if (name.rfind("pin", 0) == 0) {
        Pinning pinning;
        pinning.To(pinning.Cpu(0));
        (void)pinning;  // the process keeps the mask: its threads start after this
        std::string rest = name.substr(name.find(':') + 1);
        return RunCase(rest);
    }
    Results results;
    std::string error;
    if (name == "tree2") error = TreeCase(2, results);
    else if (name == "tree4") error = TreeCase(4, results);
    else if (name == "tree16") error = TreeCase(16, results);
    else if (name == "record512") error = RecordingCase(results);
    else if (name.rfind("calibrate", 0) == 0) error = CalibrationCase(static_cast<uint32_t>(std::atoi(name.c_str() + 9)), results);
    else if (name == "buildwhilerecording") error = BuildWhileRecordingCase(results);
    else error = "unknown case " + name;
    if (!error.empty()) {
        std::printf("%serror=%s\n", kResultPrefix, error.c_str());
        return 1;
    }
    std::printf("%s", kResultPrefix);
    for (const auto& [key, value] : results) std::printf("%s=%.6f ", key.c_str(), value);
    std::printf("\n");
    std::fflush(stdout);
    return 0;
}

// --- The benchmark's process ---

std::string BuildWhileRecordingBench() {
    std::string bench = "[Bench]\nHeartbeatMs=0\nPciBoards=2\n[Pci0]\nCpu=1\n[Pci1]\nCpu=1\n";
    bench += "[Tirm0]\nMap=board, tirm8 1\n[Tirm1]\nMap=board";
    for (int m = 0; m < 16; ++m) bench += ", tirm8 " + std::to_string(m) + " 16";
    return bench + "\n";
}

// Lays out a run and runs the case in a process of its own there; its results, or an error.
Results RunInOwnProcess(const std::string& name, const std::string& benchExtra, std::string& error) {
    testsupport::TempDir directory;
    const fs::path root = directory.path();
    fs::create_directories(root / "bin" / "vexoextdlls");
    fs::create_directories(root / "run");
    const std::string program = (root / "bin" / "tirm_e2e_bench").string();
    testsupport::PlaceProgram(platform::ExecutablePath(), program);
    testsupport::PlaceLibrary(VEXO_DLL_PATH, root / "bin" / "VEXO.dll");
    // TIRM_BENCH_PLUGIN: another build of the plug-in, to compare with.
    std::optional<std::string> plugin = platform::GetEnv("TIRM_BENCH_PLUGIN");
    fs::copy_file(plugin && !plugin->empty() ? fs::path(*plugin) : fs::path(EXT_TIRM_PATH),
                  root / "bin" / "vexoextdlls" / "ExtTIRM.dll");
    const bool calibrates = name.find("calibrate") != std::string::npos;
    testsupport::WriteFile((root / "bin" / "vexoextdlls" / "ExtTIRM.ini").string(),
                           calibrates ? "[Options]\nMode=calibrate\n" : "");
    testsupport::WriteFile((root / "mezrom.ini").string(), "");
    testsupport::WriteFile((root / "bench.ini").string(),
                           "[Tirm]\nSpeed=1\nRomFile=" + (root / "mezrom.ini").string() + "\n" + benchExtra);
    platform::ProcessOptions options;
    options.workingDirectory = (root / "run").string();
    options.setEnv = {{kRootVariable, root.string()},
                      {kCaseVariable, name},
                      {"VEXOSIM_CONFIG", (root / "bench.ini").string()},
                      {"QT_QPA_PLATFORM", "offscreen"}};
    options.unsetEnv = {"TERM", "DISPLAY", "WAYLAND_DISPLAY", "QT_SCALE_FACTOR"};
    platform::ProcessOutcome outcome = platform::RunProcess(program, {}, options, {}, kCaseMs);
    Results results;
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(kResultPrefix, 0) != 0) continue;
        std::istringstream fields(line.substr(std::string_view(kResultPrefix).size()));
        for (std::string field; fields >> field;) {
            size_t eq = field.find('=');
            if (field.rfind("error=", 0) == 0) error = line.substr(line.find("error=") + 6);
            else if (eq != std::string::npos) results[field.substr(0, eq)] = std::atof(field.c_str() + eq + 1);
        }
    }
    if (error.empty() && (!outcome.exited || outcome.exitCode != 0))
        error = "the case's process failed: " + outcome.out.substr(outcome.out.size() > 2000 ? outcome.out.size() - 2000 : 0) +
                outcome.err.substr(outcome.err.size() > 2000 ? outcome.err.size() - 2000 : 0);
    return results;
}

std::string PinnedName(const benchmark::State& state, const std::string& name) {
    return state.range(0) ? "pin:" + name : name;
}

// A case on the bench of the channels asked for (16: the default bench; else four TIRM8 on each
// of channels / 32 boards), its "ms" the iteration's time; the case's results.
Results RunBenchOfChannels(benchmark::State& state, const std::string& caseName) {
    const uint32_t channels = static_cast<uint32_t>(state.range(1));
    const uint32_t boards = channels == 16 ? 2 : channels / 32;
    Results last;
    for (auto _ : state) {
        std::string error;
        last = RunInOwnProcess(PinnedName(state, caseName + std::to_string(boards)),
                               boards == 2 ? "[Bench]\nHeartbeatMs=0\n" : BoardsBench(boards), error);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return {};
        }
        state.SetIterationTime(last["ms"] / 1000);
    }
    return last;
}

void BM_TreeReady(benchmark::State& state) {
    Results last = RunBenchOfChannels(state, "tree");
    state.counters["channels"] = last["channels"];
    state.counters["from map ms"] = last["from_map_ms"];
}
BENCHMARK(BM_TreeReady)
    ->ArgsProduct({{0, 1}, {16, 128, 512}})
    ->ArgNames({"pinned", "channels"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_Calibration(benchmark::State& state) {
    Results last = RunBenchOfChannels(state, "calibrate");
    state.counters["signal s"] = last["signal_s"];
    state.counters["writes s"] = last["writes_s"];
    state.counters["calibrated"] = last["calibrated"];
}
BENCHMARK(BM_Calibration)
    ->ArgsProduct({{0, 1}, {16, 128, 512}})
    ->ArgNames({"pinned", "channels"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

double g_recordingCpu[2] = {0, 0};
Results g_recordingThreads[2];
double g_bareCpu[2] = {0, 0};

void BM_Recording512(benchmark::State& state) {
    Results last;
    for (auto _ : state) {
        std::string error;
        last = RunInOwnProcess(PinnedName(state, "record512"), BoardsBench(16), error);
        if (!error.empty()) return state.SkipWithError(error.c_str());
        state.SetIterationTime(last["cpu_per_s"]);
    }
    g_recordingCpu[state.range(0)] = last["cpu_per_s"];
    g_recordingThreads[state.range(0)].clear();
    for (const auto& [key, value] : last)
        if (key.rfind("thread:", 0) == 0) g_recordingThreads[state.range(0)][key] = value;
    state.counters["core %"] = last["cpu_per_s"] * 100;
    state.counters["refused"] = last["refused"];
}
BENCHMARK(BM_Recording512)->Arg(0)->Arg(1)->ArgName("pinned")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same bytes as a second of the recording into 2,048 files, in whole pieces, one file after
// the other; its time is the CPU time of the loop per second of signal.
void BM_BareFileWrites(benchmark::State& state) {
    CpuPin pin(state.range(0) != 0);
    testsupport::TempDir directory;
    std::vector<platform::File> files;
    for (uint32_t i = 0; i < kRecordedChannels * 4; ++i)
        files.push_back(platform::File::CreateTruncate(directory.file("f" + std::to_string(i) + ".raw")));
    std::vector<uint8_t> piece(kPieceBytes, 0x5A);
    size_t next = 0, carried = 0;
    bool failed = false;
    double cpu = 0;
    for (auto _ : state) {
        const double before = platform::ProcessCpuSeconds();
        for (carried += kBytesPerSignalSecond; carried >= kPieceBytes; carried -= kPieceBytes) {
            failed |= !files[next].Write(piece.data(), piece.size());
            next = (next + 1) % files.size();
        }
        const double took = platform::ProcessCpuSeconds() - before;
        cpu += took;
        state.SetIterationTime(took);
    }
    if (failed) state.SkipWithError("a write failed");
    g_bareCpu[state.range(0)] = cpu / static_cast<double>(state.iterations());
    state.counters["core %"] = g_bareCpu[state.range(0)] * 100;
}
BENCHMARK(BM_BareFileWrites)->Arg(0)->Arg(1)->ArgName("pinned")->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RecordWhileATreeIsBuilt(benchmark::State& state) {
    Results last;
    for (auto _ : state) {
        std::string error;
        last = RunInOwnProcess(PinnedName(state, "buildwhilerecording"), BuildWhileRecordingBench(), error);
        if (!error.empty()) return state.SkipWithError(error.c_str());
        state.SetIterationTime(last["tree_after_click_s"]);
    }
    state.counters["refused"] = last["refused"];
    state.counters["breaks"] = last["breaks"];
    state.counters["gaps"] = last["channels_with_gaps"];
    state.counters["W0 samples"] = last["board0_w0_samples"];
}
BENCHMARK(BM_RecordWhileATreeIsBuilt)->Arg(0)->ArgName("pinned")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One line per kind of thread of the last recording, the costliest first.
void PrintThreadBreakdown(const Results& threads, bool pinned) {
    std::vector<std::pair<double, std::string>> kinds;
    for (const auto& [key, value] : threads)
        if (key.size() > 8 && key.compare(key.size() - 8, 8, ":cpu_pct") == 0)
            kinds.emplace_back(value, key.substr(7, key.size() - 15));
    if (kinds.empty()) return;
    std::sort(kinds.rbegin(), kinds.rend());
    std::printf("\nrecording 512 channels %s, by thread: core %%, sleeps/s, preempted/s (threads)\n",
                pinned ? "pinned" : "unpinned");
    for (const auto& [cpu, kind] : kinds) {
        const std::string key = "thread:" + kind + ":";
        std::printf("  %-16s %6.2f %9.0f %9.0f  (%.0f)\n", kind.c_str(), cpu, threads.at(key + "waits_s"),
                    threads.at(key + "preempted_s"), threads.at(key + "count"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (std::optional<std::string> name = platform::GetEnv(kCaseVariable); name && !name->empty())
        return RunCase(*name);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n");
    for (int pinned = 0; pinned < 2; ++pinned)
        if (g_recordingCpu[pinned] > 0 && g_bareCpu[pinned] > 0)
            std::printf("recording 512 channels / bare file writes, CPU per second of signal, %-9s %8.2f\n",
                        pinned ? "pinned" : "unpinned", g_recordingCpu[pinned] / g_bareCpu[pinned]);
    for (int pinned = 0; pinned < 2; ++pinned) PrintThreadBreakdown(g_recordingThreads[pinned], pinned != 0);
    benchmark::Shutdown();
    return 0;
}
