// Log throughput: lines per second through LogPrintf into the file sinks (console off), next
// to spdlog writing the same lines to a basic file sink with a comparable pattern.
//
//  - BM_LogPrintf, BM_Spdlog: the same number of lines per run (and thread) each; runs of the
//    benchmarks are interleaved at random by default, so that a change in machine load falls on
//    both.
//  - BM_Paired/<threads>: rounds that write the same lines through both right after one another
//    (in alternating order); the median of the per-round ratios (spdlog time / our time) is the
//    figure least disturbed by the load of the machine.
//  - With --parts also the parts of one line: formatting, the clock, lines into the null device.
#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log/log_api.h"
#include "log/log_sinks.h"
#include "log/printf_format.h"

namespace {

const std::filesystem::path kDir = std::filesystem::temp_directory_path() / "vexoio-log-bench";

void NoConsole(const void*, size_t) {}

void OurSetup(const benchmark::State&) {
    std::filesystem::create_directories(kDir);
    std::filesystem::current_path(kDir);
    LogSetConsoleWriter(&NoConsole, false);
    LogInitConsole();
    LogConsoleOutput(false);
    LogOpen(kLogSlotHost, "PC.log");
    LogOpen(kLogSlotAll, "XXX.XXX.XXX.XXX.log");
}

void OurTeardown(const benchmark::State&) {
    LogCloseAll();
}

void BM_LogPrintf(benchmark::State& state) {
    uint32_t i = 0;
    for (auto _ : state) {
        LogPrintf(LOG_INFO, __LINE__, kHostLogFile, "Board %u: Iteration %u: value 0x%08X done\n", 3u, i,
                  i * 7u);
        ++i;
        if ((i & 1023) == 0) LogFlushIdle();
    }
    state.SetItemsProcessed(state.iterations());
}

std::shared_ptr<spdlog::logger> g_spd;

void SpdSetup(const benchmark::State&) {
    std::filesystem::create_directories(kDir);
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>((kDir / "spd.log").string(), true);
    g_spd = std::make_shared<spdlog::logger>("bench", sink);
    // Level, origin, source, milliseconds, file and line, then the text, as in our layout.
    g_spd->set_pattern("%-5l:PC :Main :%010o.000:%16s(%04#):%v");
    g_spd->set_level(spdlog::level::info);
}

void SpdTeardown(const benchmark::State&) {
    g_spd->flush();
    g_spd.reset();
}

void BM_Spdlog(benchmark::State& state) {
    uint32_t i = 0;
    for (auto _ : state) {
        SPDLOG_LOGGER_INFO(g_spd, "Board {}: Iteration {}: value 0x{:08X} done", 3u, i, i * 7u);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

constexpr int kPairedRounds = 20;
constexpr uint32_t kPairedLines = 50000;  // per thread and round

void OurLines() {
    for (uint32_t i = 0; i < kPairedLines; ++i) {
        LogPrintf(LOG_INFO, __LINE__, kHostLogFile, "Board %u: Iteration %u: value 0x%08X done\n", 3u, i,
                  i * 7u);
        if ((i & 1023) == 1023) LogFlushIdle();
    }
}

void SpdLines() {
    for (uint32_t i = 0; i < kPairedLines; ++i)
        SPDLOG_LOGGER_INFO(g_spd, "Board {}: Iteration {}: value 0x{:08X} done", 3u, i, i * 7u);
}

// Wall time of every thread writing its lines.
double Seconds(int threads, void (*lines)()) {
    auto start = std::chrono::steady_clock::now();
    if (threads == 1) {
        lines();
    } else {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) pool.emplace_back(lines);
        for (std::thread& t : pool) t.join();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_Paired(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    OurSetup(state);
    SpdSetup(state);
    std::vector<double> ours, spd, ratios;
    for (auto _ : state) {
        for (int round = 0; round < kPairedRounds; ++round) {
            double a, b;
            if (round % 2) {
                b = Seconds(threads, SpdLines);
                a = Seconds(threads, OurLines);
            } else {
                a = Seconds(threads, OurLines);
                b = Seconds(threads, SpdLines);
            }
            ours.push_back(a);
            spd.push_back(b);
            ratios.push_back(b / a);
        }
    }
    SpdTeardown(state);
    OurTeardown(state);
    const double lines = static_cast<double>(kPairedLines) * threads;
    state.counters["ours_ns_per_line"] = Median(ours) / lines * 1e9;
    state.counters["spdlog_ns_per_line"] = Median(spd) / lines * 1e9;
    state.counters["ratio"] = Median(ratios);
}

}  // namespace

// Both write the same number of lines per run (per thread), so that both leave the same
// amount of file data to the system.
constexpr benchmark::IterationCount kLinesPerRun = 1000000;

BENCHMARK(BM_LogPrintf)
    ->Setup(OurSetup)
    ->Teardown(OurTeardown)
    ->Threads(1)
    ->Iterations(kLinesPerRun)
    ->UseRealTime();
BENCHMARK(BM_Spdlog)
    ->Setup(SpdSetup)
    ->Teardown(SpdTeardown)
    ->Threads(1)
    ->Iterations(kLinesPerRun)
    ->UseRealTime();
BENCHMARK(BM_LogPrintf)
    ->Setup(OurSetup)
    ->Teardown(OurTeardown)
    ->Threads(4)
    ->Iterations(kLinesPerRun)
    ->UseRealTime();
BENCHMARK(BM_Spdlog)
    ->Setup(SpdSetup)
    ->Teardown(SpdTeardown)
    ->Threads(4)
    ->Iterations(kLinesPerRun)
    ->UseRealTime();

// The parts of one line, for finding where the time goes.
namespace {

// Both slots on the null device: the line's own cost without the file system's.
void NullSetup(const benchmark::State&) {
    LogSetConsoleWriter(&NoConsole, false);
    LogInitConsole();
    LogConsoleOutput(false);
    LogOpen(kLogSlotHost, "/dev/null");
    LogOpen(kLogSlotAll, "/dev/null");
}

void BM_LogPrintfNullFiles(benchmark::State& state) {
    uint32_t i = 0;
    for (auto _ : state) {
        LogPrintf(LOG_INFO, __LINE__, kHostLogFile, "Board %u: Iteration %u: value 0x%08X done\n", 3u, i,
                  i * 7u);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LogStringNullFiles(benchmark::State& state) {
    for (auto _ : state)
        LogString(LOG_INFO, __LINE__, kHostLogFile, "Board 3: Iteration 12345: value 0x0001E0F3 done\n");
    state.SetItemsProcessed(state.iterations());
}

void BM_LogStringOnly(benchmark::State& state) {
    for (auto _ : state)
        LogString(LOG_INFO, __LINE__, kHostLogFile, "Board 3: Iteration 12345: value 0x0001E0F3 done\n");
    state.SetItemsProcessed(state.iterations());
}

void BM_Vsnprintf(benchmark::State& state) {
    char buf[1024];
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            snprintf(buf, sizeof buf, "Board %u: Iteration %u: value 0x%08X done\n", 3u, i, i * 7u));
        ++i;
    }
}

void BM_FormatPrintf(benchmark::State& state) {
    char buf[1024];
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            FormatPrintfArgs(buf, sizeof buf, "Board %u: Iteration %u: value 0x%08X done\n", 3u, i, i * 7u));
        ++i;
    }
}

int LogText(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool unchecked;
    int n = FormatLogText(out, size, format, args, &unchecked);
    va_end(args);
    return n;
}

void BM_FormatLogText(benchmark::State& state) {
    char buf[1024];
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            LogText(buf, sizeof buf, "Board %u: Iteration %u: value 0x%08X done\n", 3u, i, i * 7u));
        ++i;
    }
}

void BM_Tick(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(LogTick());
}

}  // namespace

BENCHMARK(BM_Paired)->Arg(1)->Arg(4)->Iterations(1)->Repetitions(1)->UseRealTime()->Unit(
    benchmark::kMillisecond);

namespace {

// The parts run only when asked for, so that their file writing does not disturb the others.
void RegisterParts() {
    benchmark::RegisterBenchmark("BM_LogStringOnly", BM_LogStringOnly)
        ->Setup(OurSetup)
        ->Teardown(OurTeardown);
    benchmark::RegisterBenchmark("BM_LogPrintfNullFiles", BM_LogPrintfNullFiles)
        ->Setup(NullSetup)
        ->Teardown(OurTeardown);
    benchmark::RegisterBenchmark("BM_LogStringNullFiles", BM_LogStringNullFiles)
        ->Setup(NullSetup)
        ->Teardown(OurTeardown);
    benchmark::RegisterBenchmark("BM_Vsnprintf", BM_Vsnprintf);
    benchmark::RegisterBenchmark("BM_FormatPrintf", BM_FormatPrintf);
    benchmark::RegisterBenchmark("BM_FormatLogText", BM_FormatLogText);
    benchmark::RegisterBenchmark("BM_Tick", BM_Tick);
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults that the command line may override; --parts adds the benchmarks of the parts.
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args{argv[0], interleaving};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--parts")
            RegisterParts();
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
