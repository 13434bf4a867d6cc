// CPU that vexoio and the simulated library in it take with boards attached and nothing to do:
// the waits of the run loop and of the library's threads spin for a short window at most, and
// not at all while nothing comes. The goal is under 1 % of one core.
//
// One run of the real program against the default bench (its heartbeat, one text a second from
// each board, keeps the boards alive), with the sample extension loaded so that the run loop
// waits on its message event. The CPU time of the ended child counts bring-up and teardown too,
// which only makes the figure stricter. Measured unpinned (placement 0, the headline) and with
// the program bound to one CPU (placement 1). A figure from a loaded machine is an upper bound:
// a busy machine makes every wake-up dearer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cpu_time.h"
#include "platform/process.h"
#include "platform/thread_affinity.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr auto kIdle = std::chrono::seconds(10);
constexpr uint32_t kBringUpTimeoutMs = 20000;
constexpr uint32_t kEndTimeoutMs = 20000;

// bin/vexoio with VEXO.dll and the extension beside it, run/ as the working directory.
class IdleRun {
  public:
    IdleRun() {
        fs::path bin = dir_.path() / "bin";
        fs::create_directories(bin / "vexoextdlls");
        fs::create_directories(dir_.path() / "run");
        testsupport::PlaceProgram(VEXOIO_PATH, bin / "vexoio");
        testsupport::PlaceLibrary(VEXO_DLL_PATH, bin / "VEXO.dll");
        fs::copy_file(SAMPLE_EXTENSION_PATH, bin / "vexoextdlls" / "SampleExt.dll");
        testsupport::WriteFile(dir_.file("bench.ini"), "");
    }

    // Starts the program, idles, ends it; an error text, or empty.
    std::string Run() {
        platform::ProcessOptions options;
        options.workingDirectory = dir_.file("run");
        options.setEnv = {{"VEXOSIM_CONFIG", dir_.file("bench.ini")}};
        options.unsetEnv = {"TERM"};
        std::vector<std::string> args{"outfile=" + std::string(VEXO_FIRMWARE_DIR) + "/vexo_demo.out",
                                      "ip=10.0.0.100"};
        if (!child_.Start(dir_.file("bin/vexoio"), args, options)) return "vexoio did not start";
        if (!child_.WaitForOutput("Success start connecting to board 1 (ip=10.0.0.100)", kBringUpTimeoutMs))
            return "the boards did not come up:\n" + child_.OutputSoFar();
        // A wait for a text that never comes drains the output meanwhile.
        child_.WaitForOutput("\x01never\x01",
                             std::chrono::duration_cast<std::chrono::milliseconds>(kIdle).count());
        child_.WriteStdin("\x1b");
        platform::ProcessOutcome r = child_.Wait(kEndTimeoutMs);
        if (!r.exited || r.exitCode != 0) return "vexoio did not end well:\n" + r.out + r.err;
        return {};
    }

  private:
    testsupport::TempDir dir_;
    platform::ChildProcess child_;
};

void IdleCpu(benchmark::State& state) {
    const bool oneCpu = state.range(0) == 1;
    const std::vector<int> saved = platform::ThreadCpus();
    // The child inherits the CPUs of the thread that starts it.
    if (oneCpu && (saved.empty() || !platform::SetThreadCpus({saved.back()}))) {
        state.SkipWithError("cannot pin to a CPU");
        return;
    }
    double share = 0;
    for (auto _ : state) {
        const double before = platform::EndedChildrenCpuSeconds();
        if (before < 0) {
            state.SkipWithError("the system does not tell the CPU time of child processes");
            break;
        }
        IdleRun run;
        std::string error = run.Run();
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        share = (platform::EndedChildrenCpuSeconds() - before) / std::chrono::duration<double>(kIdle).count();
    }
    if (oneCpu) platform::SetThreadCpus(saved);
    state.counters["cpu_percent_of_a_core"] = 100 * share;
}

}  // namespace

BENCHMARK(IdleCpu)->ArgName("placement")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
