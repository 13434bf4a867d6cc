// Round trips of a minimal asynchronous board request through the host's real path, side by
// side with a bare two-thread handoff on a mutex and a condition variable.
//
//  - CoreRoundTrip: RequestAndWait(VEXOIOCTL_GETNUMBER) on board 0 of the simulated library,
//    loaded in-process with a bench of LatencyMs=0: VEXOIOCtl queues the request for the
//    board's thread, which completes it through LibraryCallback; the callback records the
//    result and signals the board's CompleteEvent, and the main thread wakes.
//  - BareHandoff: the main thread hands a request to a second thread under a mutex and wakes
//    it through a condition variable; that thread answers the same way and the first wakes.
//  - Paired: rounds of core, bare, bare, core (the same number of round trips each); the
//    median of the per-round rate ratios (core / bare) is the counter core_per_bare.
//
// Each round trip is two wake-ups of a sleeping thread on either path, and their cost depends
// mostly on where the scheduler puts the threads: two on one CPU hand over much faster than two
// on different CPUs, and the unpinned figures swing with that placement (by up to three times in
// either direction). Paired therefore runs three ways (placement 0, 1, 2): unpinned; with every
// thread on one CPU, where each handoff is a context switch on that CPU; and with the main
// thread on one CPU and every other thread on another, where each handoff crosses between them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/board_request.h"
#include "core/bringup.h"
#include "core/host_state.h"
#include "core/run_loop.h"
#include "log/log_sinks.h"
#include "platform/environment.h"
#include "platform/thread_affinity.h"

namespace {

constexpr int kRoundTripsPerRound = 500;
constexpr int kPairedRounds = 61;
constexpr const char* kRatio = "core_per_bare";

// The host bound to the simulated library, with board 0 attached to PCI board 0.
class CorePath {
  public:
    CorePath() {
        LogSetConsoleWriter([](const void*, size_t) {}, false);
        LogInitConsole();
        dir_ = std::filesystem::temp_directory_path() /
               ("vexoio-core-bench-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(dir_);
        std::string bench = (dir_ / "bench.ini").string();
        std::ofstream(bench) << "[Bench]\nLatencyMs=0\nHeartbeatMs=0\n";
        platform::SetEnv("VEXOSIM_CONFIG", bench);

        host_ = std::make_unique<HostState>();
        host_->options.boardCount = 1;
        host_->options.boards[0].Index = 0;
        host_->options.global.FileDLL = VEXO_DLL_PATH;
        SetActiveHost(host_.get());
        CreateCompleteEvents(*host_);
        if (BindLibrary(*host_) != 0) return;
        SetPciRequest request{0, 1};
        RequestResult r =
            RequestAndWait(*host_, 0, VEXOIOCTL_SET_PCI, &request, sizeof request, kAttachTimeoutMs);
        if (r.outcome != RequestOutcome::Completed || host_->boards[0].LastError != 0) return;
        host_->boards[0].State |= BOARD_SET;
        ready_ = true;
    }
    ~CorePath() {
        Teardown(*host_);
        SetActiveHost(nullptr);
        LogCloseAll();
        LogSetConsoleWriter(nullptr, false);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    CorePath(const CorePath&) = delete;
    CorePath& operator=(const CorePath&) = delete;

    bool Ready() const { return ready_; }
    bool RoundTrip() {
        RequestResult r = RequestAndWait(*host_, 0, VEXOIOCTL_GETNUMBER, nullptr, 0, kNumberTimeoutMs);
        return r.outcome == RequestOutcome::Completed && host_->boards[0].LastError == 0;
    }

  private:
    std::filesystem::path dir_;
    std::unique_ptr<HostState> host_;
    bool ready_ = false;
};

// A second thread that answers every request it is handed.
class BarePath {
  public:
    BarePath() : thread_([this] { Serve(); }) {}
    ~BarePath() {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
        }
        requestCv_.notify_one();
        thread_.join();
    }
    BarePath(const BarePath&) = delete;
    BarePath& operator=(const BarePath&) = delete;

    bool Ready() const { return true; }
    // Each side signals after releasing the mutex, so that the woken thread does not run into
    // the lock still held: the cheapest form of the handoff.
    bool RoundTrip() {
        {
            std::lock_guard<std::mutex> g(m_);
            requested_ = true;
        }
        requestCv_.notify_one();
        std::unique_lock<std::mutex> lk(m_);
        answerCv_.wait(lk, [this] { return answered_; });
        answered_ = false;
        return true;
    }

  private:
    void Serve() {
        std::unique_lock<std::mutex> lk(m_);
        for (;;) {
            requestCv_.wait(lk, [this] { return requested_ || stop_; });
            if (stop_) return;
            requested_ = false;
            answered_ = true;
            lk.unlock();
            answerCv_.notify_one();
            lk.lock();
        }
    }

    std::mutex m_;
    std::condition_variable requestCv_, answerCv_;
    bool requested_ = false, answered_ = false, stop_ = false;
    std::thread thread_;
};

template <class Path>
void Run(benchmark::State& state) {
    Path path;
    if (!path.Ready()) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        if (!path.RoundTrip()) {
            state.SkipWithError("round trip failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

template <class Path>
double RoundSeconds(Path& path, bool& ok) {
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kRoundTripsPerRound; ++i) ok = path.RoundTrip() && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

enum class Placement { Unpinned, OneCpu, TwoCpus };

// Pins the calling thread for the life of the object and gives its mask back at the end.
class Pinning {
  public:
    Pinning() : saved_(platform::ThreadCpus()) {}
    ~Pinning() {
        if (!saved_.empty()) platform::SetThreadCpus(saved_);
    }
    Pinning(const Pinning&) = delete;
    Pinning& operator=(const Pinning&) = delete;

    // The n-th CPU the thread may use, counted from the last (the first ones tend to serve the
    // system's interrupts), or -1.
    int Cpu(size_t n) const { return n < saved_.size() ? saved_[saved_.size() - 1 - n] : -1; }
    bool To(int cpu) { return cpu >= 0 && platform::SetThreadCpus({cpu}); }

  private:
    std::vector<int> saved_;
};

void Paired(benchmark::State& state) {
    const auto placement = static_cast<Placement>(state.range(0));
    Pinning pinning;
    // Every thread of both paths is started below, on the first CPU, and inherits it; with two
    // CPUs the main thread then moves to the second, so that each handoff crosses between them.
    if (placement != Placement::Unpinned && !pinning.To(pinning.Cpu(0))) {
        state.SkipWithError("cannot pin to a CPU");
        return;
    }
    CorePath core;
    BarePath bare;
    if (!core.Ready()) {
        state.SkipWithError("set-up failed");
        return;
    }
    if (placement == Placement::TwoCpus && !pinning.To(pinning.Cpu(1))) {
        state.SkipWithError("cannot pin to a second CPU");
        return;
    }
    std::vector<double> ratios;
    double coreSeconds = 0, bareSeconds = 0;
    bool ok = true;
    for (auto _ : state) {
        // Core, bare, bare, core: what runs later in a round runs on a warmer machine, and this
        // order gives both paths the same share of it.
        double c = RoundSeconds(core, ok);
        double b = RoundSeconds(bare, ok);
        b += RoundSeconds(bare, ok);
        c += RoundSeconds(core, ok);
        coreSeconds += c;
        bareSeconds += b;
        ratios.push_back(b / c);  // rate of the core path as a multiple of the bare handoff
    }
    if (!ok) {
        state.SkipWithError("round trip failed");
        return;
    }
    std::sort(ratios.begin(), ratios.end());
    double roundTrips = static_cast<double>(ratios.size()) * 2 * kRoundTripsPerRound;
    state.counters[kRatio] = ratios[ratios.size() / 2];
    state.counters["core_round_trips_per_s"] = roundTrips / coreSeconds;
    state.counters["bare_round_trips_per_s"] = roundTrips / bareSeconds;
}

}  // namespace

BENCHMARK(Run<CorePath>)->Name("CoreRoundTrip")->UseRealTime()->MinTime(0.5);
BENCHMARK(Run<BarePath>)->Name("BareHandoff")->UseRealTime()->MinTime(0.5);
BENCHMARK(Paired)
    ->ArgName("placement")
    ->Arg(static_cast<int>(Placement::Unpinned))
    ->Arg(static_cast<int>(Placement::OneCpu))
    ->Arg(static_cast<int>(Placement::TwoCpus))
    ->Iterations(kPairedRounds)
    ->UseRealTime();

BENCHMARK_MAIN();
