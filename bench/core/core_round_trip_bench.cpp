// Round trips of a minimal asynchronous board request through the host's real path, side by
// side with two bare two-thread handoffs: one on a mutex and a condition variable, and one that
// passes a flag through one atomic word that both threads spin on, the limit of the hardware
// (a cache-line handoff between two cores).
//
//  - CoreRoundTrip: RequestAndWait(VEXOIOCTL_GETNUMBER) on board 0 of the simulated library,
//    loaded in-process with a bench of LatencyMs=0: VEXOIOCtl queues the request for the
//    board's thread, which completes it through LibraryCallback; the callback records the
//    result and signals the board's CompleteEvent, and the main thread goes on.
//  - BareHandoff: the main thread hands a request to a second thread under a mutex and wakes
//    it through a condition variable; that thread answers the same way and the first wakes.
//  - SpinHandoff: the main thread raises a flag in an atomic word and spins until the second
//    thread, spinning on the same word, has lowered it again.
//  - Paired: rounds of core, bare, spin, spin, bare, core (the same number of round trips
//    each); the medians of the per-round rate ratios are the counters core_per_bare and
//    core_per_spin, beside the median rate of each path.
//
// Paired runs three ways (placement 0, 1, 2): unpinned, on the machine's full set of CPUs, the
// way users run the program (the headline figure); with every thread on one CPU, where each
// handoff is a context switch on that CPU; and with the main thread on one CPU and every other
// thread on another, where each handoff crosses between them. On one CPU the spin handoff has
// no meaning (a spinning thread holds the CPU its partner needs) and is left out. The pinned
// placements run once more with loaded=1: a thread that never waits on each of their CPUs, so
// that the paths' threads outnumber the CPUs they may use, as on a busy machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "busy_load.h"
#include "core/board_request.h"
#include "core/bringup.h"
#include "core/host_state.h"
#include "core/run_loop.h"
#include "cpu_pin.h"
#include "log/log_sinks.h"
#include "platform/cpu_relax.h"
#include "platform/environment.h"
#include "platform/thread_affinity.h"

namespace {

constexpr int kRoundTripsPerRound = 1000;
constexpr int kPairedRounds = 61;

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

// A second thread that answers through one atomic word: the main thread raises it, the second
// thread, spinning on it, lowers it, and the main thread spins until it sees that. Between its
// rounds the second thread sleeps, so that it takes no CPU from the other paths, and the first
// request of a round wakes it, as it wakes the library's thread on the core path. Should the
// scheduler put both threads on one CPU, a spinner waits in vain until it is preempted; so a
// side that has spun for a few microseconds without an answer gives its CPU away once (a yield
// returns at once when nobody else waits for the CPU).
class SpinPath {
  public:
    explicit SpinPath(int cpu = -1) : cpu_(cpu), thread_([this] { Serve(); }) {}
    ~SpinPath() {
        word_.store(kStop);
        word_.notify_all();  // all: some libraries share one wake-up among many words
        thread_.join();
    }
    SpinPath(const SpinPath&) = delete;
    SpinPath& operator=(const SpinPath&) = delete;

    bool Ready() const { return true; }
    void BeginRound() {
        word_.store(kStarting);
        word_.notify_all();  // all: some libraries share one wake-up among many words
        SpinWhile([this] { return word_.load() == kStarting; });
    }
    void EndRound() { word_.store(kParked); }
    bool RoundTrip() {
        word_.store(kRaised, std::memory_order_release);
        SpinWhile([this] { return word_.load(std::memory_order_acquire) != kLowered; });
        return true;
    }

  private:
    static constexpr uint32_t kLowered = 0, kRaised = 1, kParked = 2, kStarting = 3, kStop = 4;

    template <class Busy>
    static void SpinWhile(Busy&& busy) {
        for (uint32_t looks = 1; busy(); ++looks) {
            platform::CpuRelax();
            if (looks % 64 == 0) std::this_thread::yield();
        }
    }
    void Serve() {
        if (cpu_ >= 0) platform::SetThreadCpus({cpu_});
        for (;;) {
            uint32_t w;
            SpinWhile([&] { return (w = word_.load(std::memory_order_acquire)) == kLowered; });
            if (w == kStop) return;
            if (w == kParked) {
                word_.wait(kParked);
                continue;
            }
            word_.store(kLowered, std::memory_order_release);  // raised, or a round starts
        }
    }

    const int cpu_;
    std::atomic<uint32_t> word_{kParked};
    std::thread thread_;
};

template <class Path>
void BeginRound(Path& path) {
    if constexpr (requires { path.BeginRound(); }) path.BeginRound();
}
template <class Path>
void EndRound(Path& path) {
    if constexpr (requires { path.EndRound(); }) path.EndRound();
}

template <class Path>
void Run(benchmark::State& state) {
    Path path;
    if (!path.Ready()) {
        state.SkipWithError("set-up failed");
        return;
    }
    BeginRound(path);
    for (auto _ : state) {
        if (!path.RoundTrip()) {
            state.SkipWithError("round trip failed");
            return;
        }
    }
    EndRound(path);
    state.SetItemsProcessed(state.iterations());
}

template <class Path>
double RoundSeconds(Path& path, bool& ok) {
    BeginRound(path);
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kRoundTripsPerRound; ++i) ok = path.RoundTrip() && ok;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EndRound(path);
    return seconds;
}

enum class Placement { Unpinned, OneCpu, TwoCpus };

void Paired(benchmark::State& state) {
    const auto placement = static_cast<Placement>(state.range(0));
    const bool loaded = state.range(1) != 0;
    const bool withSpin = placement != Placement::OneCpu;
    Pinning pinning;
    std::unique_ptr<BusyLoad> load;
    if (loaded && placement != Placement::Unpinned)
        load = std::make_unique<BusyLoad>(placement == Placement::OneCpu
                                              ? std::vector<int>{pinning.Cpu(0)}
                                              : std::vector<int>{pinning.Cpu(0), pinning.Cpu(1)});
    // Every thread of the paths is started below, on the first CPU, and inherits it; with two
    // CPUs the main thread then moves to the second, so that each handoff crosses between them.
    if (placement != Placement::Unpinned && !pinning.To(pinning.Cpu(0))) {
        state.SkipWithError("cannot pin to a CPU");
        return;
    }
    CorePath core;
    BarePath bare;
    std::unique_ptr<SpinPath> spin;
    // With two CPUs the spin handoff's second thread goes where the library's threads are.
    if (withSpin) spin = std::make_unique<SpinPath>(placement == Placement::TwoCpus ? pinning.Cpu(0) : -1);
    if (!core.Ready()) {
        state.SkipWithError("set-up failed");
        return;
    }
    if (placement == Placement::TwoCpus && !pinning.To(pinning.Cpu(1))) {
        state.SkipWithError("cannot pin to a second CPU");
        return;
    }
    // Rates of each round, round trips per second. The medians are reported: a round in which
    // the scheduler happened to put two threads on one CPU does not move them.
    std::vector<double> coreRates, bareRates, spinRates, perBare, perSpin;
    bool ok = true;
    for (auto _ : state) {
        // Core, bare, spin, spin, bare, core: what runs later in a round runs on a warmer
        // machine, and this order gives every path the same share of it.
        double c = RoundSeconds(core, ok);
        double b = RoundSeconds(bare, ok);
        double s = withSpin ? RoundSeconds(*spin, ok) + RoundSeconds(*spin, ok) : 0;
        b += RoundSeconds(bare, ok);
        c += RoundSeconds(core, ok);
        const double roundTrips = 2.0 * kRoundTripsPerRound;
        coreRates.push_back(roundTrips / c);
        bareRates.push_back(roundTrips / b);
        perBare.push_back(b / c);  // rate of the core path as a multiple of the other's
        if (withSpin) {
            spinRates.push_back(roundTrips / s);
            perSpin.push_back(s / c);
        }
    }
    if (!ok) {
        state.SkipWithError("round trip failed");
        return;
    }
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["core_per_bare"] = median(perBare);
    state.counters["core_round_trips_per_s"] = median(coreRates);
    state.counters["bare_round_trips_per_s"] = median(bareRates);
    if (withSpin) {
        state.counters["core_per_spin"] = median(perSpin);
        state.counters["spin_round_trips_per_s"] = median(spinRates);
    }
}

}  // namespace

BENCHMARK(Run<CorePath>)->Name("CoreRoundTrip")->UseRealTime()->MinTime(0.5);
BENCHMARK(Run<BarePath>)->Name("BareHandoff")->UseRealTime()->MinTime(0.5);
BENCHMARK(Run<SpinPath>)->Name("SpinHandoff")->UseRealTime()->MinTime(0.5);
BENCHMARK(Paired)
    ->ArgNames({"placement", "loaded"})
    ->Args({static_cast<int>(Placement::Unpinned), 0})
    ->Args({static_cast<int>(Placement::OneCpu), 0})
    ->Args({static_cast<int>(Placement::TwoCpus), 0})
    ->Args({static_cast<int>(Placement::OneCpu), 1})
    ->Args({static_cast<int>(Placement::TwoCpus), 1})
    ->Iterations(kPairedRounds)
    ->UseRealTime();

BENCHMARK_MAIN();
