// The host-run block cycle ("byappl") against a stand-in library that does the real memory
// work on its own thread (copies, compares, fills of a board memory area), side by side with
// a plain loop that makes the same passes over the same memory without a library in between.
//
// A cycle moves its buffer through six passes: SETBLOCK copies the pattern to the board,
// XORBLOCK xors the board with the pattern, WRITEBLOCK copies again, the host clears its read
// buffer, READBLOCK copies the board into it, the host compares it with the pattern, and
// COMPAREBLOCK compares the board with the pattern. The plain loop does exactly these.
//
// Benchmarks:
//  - Cycle/<bytes>, PlainLoop/<bytes>: bytes of test data per second (one buffer per cycle).
//  - SimulatorCycle/<bytes>: the cycle on the simulated library (VEXO.dll of this build, its
//    request latency set to 0), brought up by the host's own start-up steps.
//  - Operation/4096, Handoff/4096: time of one block operation (a 4 KiB read) through the host's
//    request path and the library's thread, and of a bare mutex + condition variable handoff to a
//    second thread that does the same copy.
//  - Paired/<bytes>: rounds that alternate single cycles and single plain loops; per round the
//    ratio of the median times (plain / cycle, i.e. cycle throughput over plain throughput),
//    and the median of the rounds as cycle_vs_plain: the figure least disturbed by machine
//    load. PairedSimulator/<bytes> does the same with the cycle on the simulated library
//    (SimulatorCycle) beside the plain loop. PairedOperation/4096 alternates single operations
//    and handoffs and gives the medians op_ns, handoff_ns, op_vs_handoff (handoff time /
//    operation time) and overhead_ns (operation time - handoff time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "blocktest/block_operation.h"
#include "blocktest/block_test.h"
#include "blocktest/test_pattern.h"
#include "core/bringup.h"
#include "core/host_state.h"
#include "core/run_loop.h"
#include "fake_block_library.h"
#include "log/log_sinks.h"
#include "options/options.h"
#include "platform/environment.h"

namespace {

constexpr uint32_t kBoard = 0;
constexpr int kPairedRounds = 31;

// One board under a host-run L2 test (no interrupts, no answers), on the threaded stand-in.
class CycleRig {
  public:
    explicit CycleRig(uint32_t bufSize) : lib_(true), bufSize_(bufSize) {
        LogSetConsoleWriter([](const void*, size_t) {}, false);
        LogInitConsole();
        host_ = std::make_unique<HostState>();
        SetActiveHost(host_.get());
        lib_.Install(*host_);
        lib_.recordCalls = false;
        host_->options.boardCount = 1;
        BoardConfig& c = host_->options.boards[kBoard];
        c.Index = 0;
        c.BlockTestMode = 2;
        c.TestFlags = TEST_BYAPPL;
        c.BufSize = bufSize;
        c.TMSAddr = 0;
        BoardRuntime& rt = host_->boards[kBoard];
        rt.eventCreated = true;
        rt.State = BOARD_SET | BOARD_LOADED | BOARD_BUFFER;
        rt.BufferAddr = 0;
        rt.BufferSize = bufSize;
        lib_.AddBoardMemory(kBoard, 0, bufSize);
        TestBoard& tb = host_->blockTest.boards[kBoard];
        tb.ReadBuffer.reset(new uint8_t[bufSize]());
        tb.PatternBuffer.reset(new uint8_t[bufSize]());
        tb.IterationsPerBatch = 0xFFFFFFFF;
        host_->blockTest.TestMode = 2;
        FillL2Pattern(tb.PatternBuffer.get(), bufSize, 1);
    }
    ~CycleRig() {
        lib_.Drain();
        SetActiveHost(nullptr);
        LogSetConsoleWriter(nullptr, false);
    }

    bool Cycle() { return BlockTestCycle(*host_, kBoard) == 0; }
    bool Read() {
        BlockRequest r{0, bufSize_, host_->blockTest.boards[kBoard].ReadBuffer.get()};
        return StartBlockOperation(*host_, kBoard, VEXOIOCTL_READBLOCK, r);
    }
    // The same six passes over the same three buffers.
    bool PlainCycle() {
        uint8_t* board = lib_.Memory(kBoard).data();
        const uint8_t* pattern = host_->blockTest.boards[kBoard].PatternBuffer.get();
        uint8_t* read = host_->blockTest.boards[kBoard].ReadBuffer.get();
        std::memcpy(board, pattern, bufSize_);                      // set
        uint32_t x = bttest::BlockXorOr(board, pattern, bufSize_);  // xor
        benchmark::DoNotOptimize(x);
        std::memcpy(board, pattern, bufSize_);  // write
        std::memset(read, 0, bufSize_);         // read: cleared buffer
        std::memcpy(read, board, bufSize_);     //       filled
        benchmark::ClobberMemory();
        bool same = std::memcmp(read, pattern, bufSize_) == 0;      // read check
        uint32_t c = bttest::BlockXorOr(board, pattern, bufSize_);  // compare
        benchmark::DoNotOptimize(c);
        return same && x == 0 && c == 0;
    }
    uint32_t Errors() const {
        uint32_t e = 0;
        for (const BlockStats& s : host_->blockTest.boards[kBoard].Stats) e += s.Errors;
        return e;
    }

  private:
    bttest::FakeBlockLibrary lib_;
    uint32_t bufSize_;
    std::unique_ptr<HostState> host_;
};

// The same board brought up on the simulated library (VEXO.dll of this build) by the host's
// own start-up steps, with the simulator's request latency set to 0, in a temporary directory
// that takes the log files.
class SimulatorRig {
  public:
    explicit SimulatorRig(uint32_t bufSize) {
        dir_ =
            std::filesystem::temp_directory_path() /
            ("vexoio-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(dir_);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        std::ofstream(dir_ / "bench.ini") << "[Bench]\nLatencyMs = 0\n";
        platform::SetEnv("VEXOSIM_CONFIG", (dir_ / "bench.ini").string());

        LogSetConsoleWriter([](const void*, size_t) {}, false);
        LogInitConsole();
        host_ = std::make_unique<HostState>();
        SetActiveHost(host_.get());
        dllArg_ = std::string("dll=") + VEXO_DLL_PATH;
        bufArg_ = "bufsize=" + std::to_string(bufSize);
        const char* argv[] = {"vexoio", dllArg_.c_str(), "blocktestl2", "byappl", bufArg_.c_str(), "noload"};
        ParseOptions(6, argv, "", host_->options);
        if (host_->options.exitCode != 0 || CreateCompleteEvents(*host_) != 0 || BindLibrary(*host_) != 0)
            return;
        ReadPciList(*host_);
        if (!AttachAndLoadBoards(*host_) || !ConnectOrSetUpBuffers(*host_)) return;
        BlockTestSetup(*host_);
        ready_ = host_->blockTest.boards[kBoard].HasBuffers();
    }
    ~SimulatorRig() {
        BlockTestFreeBuffers(*host_);
        Teardown(*host_);
        SetActiveHost(nullptr);
        LogCloseAll();
        LogSetConsoleWriter(nullptr, false);
        platform::UnsetEnv("VEXOSIM_CONFIG");
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    bool Ready() const { return ready_; }
    bool Cycle() { return BlockTestCycle(*host_, kBoard) == 0; }
    uint32_t Errors() const {
        uint32_t e = 0;
        for (const BlockStats& s : host_->blockTest.boards[kBoard].Stats) e += s.Errors;
        return e;
    }

  private:
    std::filesystem::path dir_, previous_;
    std::string dllArg_, bufArg_;
    std::unique_ptr<HostState> host_;
    bool ready_ = false;
};

// A second thread that copies 4 KiB whenever it is asked to, answering through a mutex and a
// condition variable: the least any request to another thread costs.
class Handoff {
  public:
    explicit Handoff(uint32_t size) : src_(size, 0x5A), dst_(size) {
        worker_ = std::thread([this] {
            std::unique_lock<std::mutex> g(m_);
            for (;;) {
                cv_.wait(g, [this] { return asked_ || stop_; });
                if (stop_) return;
                asked_ = false;
                std::memcpy(dst_.data(), src_.data(), src_.size());
                done_ = true;
                cv_.notify_all();
            }
        });
    }
    ~Handoff() {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
        }
        cv_.notify_all();
        worker_.join();
    }
    void Run() {
        std::unique_lock<std::mutex> g(m_);
        asked_ = true;
        done_ = false;
        cv_.notify_all();
        cv_.wait(g, [this] { return done_; });
    }

  private:
    std::vector<uint8_t> src_, dst_;
    std::mutex m_;
    std::condition_variable cv_;
    bool asked_ = false, done_ = false, stop_ = false;
    std::thread worker_;
};

void Cycle(benchmark::State& state) {
    uint32_t size = static_cast<uint32_t>(state.range(0));
    CycleRig rig(size);
    for (auto _ : state)
        if (!rig.Cycle()) state.SkipWithError("cycle failed");
    if (rig.Errors() != 0) state.SkipWithError("data errors");
    state.SetBytesProcessed(state.iterations() * size);
}

void SimulatorCycle(benchmark::State& state) {
    uint32_t size = static_cast<uint32_t>(state.range(0));
    SimulatorRig rig(size);
    if (!rig.Ready()) {
        state.SkipWithError("the simulated board could not be brought up");
        return;
    }
    for (auto _ : state)
        if (!rig.Cycle()) state.SkipWithError("cycle failed");
    if (rig.Errors() != 0) state.SkipWithError("data errors");
    state.SetBytesProcessed(state.iterations() * size);
}

void PlainLoop(benchmark::State& state) {
    uint32_t size = static_cast<uint32_t>(state.range(0));
    CycleRig rig(size);
    for (auto _ : state)
        if (!rig.PlainCycle()) state.SkipWithError("data differs");
    state.SetBytesProcessed(state.iterations() * size);
}

void Operation(benchmark::State& state) {
    CycleRig rig(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state)
        if (!rig.Read()) state.SkipWithError("operation failed");
    state.SetItemsProcessed(state.iterations());
}

void HandoffBench(benchmark::State& state) {
    Handoff h(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) h.Run();
    state.SetItemsProcessed(state.iterations());
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

template <typename F>
double Seconds(int repeats, F&& f) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration is one round that alternates single cycles and single plain loops; the
// ratio of the medians of their times is taken per round, so both see the same load.
template <typename CycleFn, typename PlainFn>
void PairedRounds(benchmark::State& state, CycleFn&& cycle, PlainFn&& plain) {
    constexpr int kCalls = 64;
    std::vector<double> ratios, cycleTimes, plainTimes;
    for (auto _ : state) {
        std::vector<double> cycleRuns, plainRuns;
        for (int i = 0; i < kCalls; ++i) {
            cycleRuns.push_back(Seconds(1, cycle));
            plainRuns.push_back(Seconds(1, plain));
        }
        double c = Median(cycleRuns), p = Median(plainRuns);
        ratios.push_back(p / c);
        cycleTimes.push_back(c * 1e6);
        plainTimes.push_back(p * 1e6);
    }
    state.counters["cycle_us"] = Median(cycleTimes);
    state.counters["plain_us"] = Median(plainTimes);
    state.counters["cycle_vs_plain"] = Median(ratios);
}

void Paired(benchmark::State& state) {
    uint32_t size = static_cast<uint32_t>(state.range(0));
    CycleRig rig(size);
    auto cycle = [&] { rig.Cycle(); };
    auto plain = [&] { rig.PlainCycle(); };
    PairedRounds(state, cycle, plain);
    if (rig.Errors() != 0) state.SkipWithError("data errors");
}

// The cycle on the simulated library beside the plain loop (over the stand-in's buffers, which
// are not used otherwise).
void PairedSimulator(benchmark::State& state) {
    uint32_t size = static_cast<uint32_t>(state.range(0));
    CycleRig plainRig(size);
    SimulatorRig rig(size);
    if (!rig.Ready()) {
        state.SkipWithError("the simulated board could not be brought up");
        return;
    }
    bool ok = true;
    auto cycle = [&] { ok = rig.Cycle() && ok; };
    auto plain = [&] { ok = plainRig.PlainCycle() && ok; };
    PairedRounds(state, cycle, plain);
    if (!ok) state.SkipWithError("cycle failed");
    if (rig.Errors() != 0) state.SkipWithError("data errors");
}

// Alternates single operations and single handoffs and compares the medians of their times,
// so that both see the same machine load.
void PairedOperation(benchmark::State& state) {
    uint32_t size = static_cast<uint32_t>(state.range(0));
    constexpr int kCalls = 1000;
    CycleRig rig(size);
    Handoff h(size);
    std::vector<double> ratios, overheads, opTimes, bareTimes;
    for (auto _ : state) {
        std::vector<double> op, bare;
        for (int i = 0; i < kCalls; ++i) {
            op.push_back(Seconds(1, [&] { rig.Read(); }));
            bare.push_back(Seconds(1, [&] { h.Run(); }));
        }
        double o = Median(op), h2 = Median(bare);
        ratios.push_back(h2 / o);
        overheads.push_back((o - h2) * 1e9);
        opTimes.push_back(o * 1e9);
        bareTimes.push_back(h2 * 1e9);
    }
    state.counters["op_ns"] = Median(opTimes);
    state.counters["handoff_ns"] = Median(bareTimes);
    state.counters["op_vs_handoff"] = Median(ratios);
    state.counters["overhead_ns"] = Median(overheads);
}

BENCHMARK(Cycle)->Arg(262144)->Arg(4096)->UseRealTime();
BENCHMARK(SimulatorCycle)->Arg(262144)->Arg(4096)->UseRealTime();
BENCHMARK(PlainLoop)->Arg(262144)->Arg(4096)->UseRealTime();
BENCHMARK(Operation)->Arg(4096)->UseRealTime();
BENCHMARK(HandoffBench)->Name("Handoff")->Arg(4096)->UseRealTime();
BENCHMARK(Paired)->Arg(262144)->Iterations(kPairedRounds)->UseRealTime();
BENCHMARK(PairedSimulator)->Arg(262144)->Iterations(kPairedRounds)->UseRealTime();
BENCHMARK(PairedOperation)->Arg(4096)->Iterations(kPairedRounds)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
