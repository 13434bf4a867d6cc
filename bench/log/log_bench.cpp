// Log throughput: lines per second through LogPrintf into the file sinks (console off), next
// to spdlog writing the same lines to a basic file sink with a comparable pattern.
#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>
#include <string>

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

}  // namespace

BENCHMARK(BM_LogPrintf)->Setup(OurSetup)->Teardown(OurTeardown)->Threads(1)->UseRealTime();
BENCHMARK(BM_Spdlog)->Setup(SpdSetup)->Teardown(SpdTeardown)->Threads(1)->UseRealTime();
BENCHMARK(BM_LogPrintf)->Setup(OurSetup)->Teardown(OurTeardown)->Threads(4)->UseRealTime();
BENCHMARK(BM_Spdlog)->Setup(SpdSetup)->Teardown(SpdTeardown)->Threads(4)->UseRealTime();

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
        LogPrintf(LOG_INFO, __LINE__, kHostLogFile, "Board %u: Iteration %u: value 0x%08X done\n", 3u, i, i * 7u);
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

void BM_Tick(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(LogTick());
}

}  // namespace

BENCHMARK(BM_LogStringOnly)->Setup(OurSetup)->Teardown(OurTeardown);
BENCHMARK(BM_LogPrintfNullFiles)->Setup(NullSetup)->Teardown(OurTeardown);
BENCHMARK(BM_LogStringNullFiles)->Setup(NullSetup)->Teardown(OurTeardown);
BENCHMARK(BM_Vsnprintf);
BENCHMARK(BM_FormatPrintf);
BENCHMARK(BM_Tick);

BENCHMARK_MAIN();
