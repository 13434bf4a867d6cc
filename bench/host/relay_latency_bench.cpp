// Latency of the extension message path: from an extension's pAppIOCtl call to the moment the
// simulated board has received the message (through the host queue, the run loop's relay pass
// and the library's ALLOC/SEND), and on to the board's answer offered back to the extension.
//
// The host core runs in-process against the real simulator library: one PCI board brought up
// as vexoio does it, a relay thread that runs the run loop's relay pass, and one extension slot
// whose entry claims the board's answers (so nothing is logged). Each iteration queues one
// message and sleeps until the extension has the board's answer, as a client of the host would
// wait (a thread that spun or yielded meanwhile would hand its CPU to any busy thread beside
// it, ahead of the relay). The moments are taken where they happen: the relay's hand-over in
// its call of the library, the receipt by the simulator's board (its statistics carry the
// time of the last one), the answer in the extension's entry.
//
// Reported per case, in microseconds: p50, p99 and max of the receipt latency; p50 and p99 of
// the relay's share (pAppIOCtl until the relay calls SEND_MES_TO_BOARD) and of the round trip. Target: p99
// receipt under 1 ms, that is the relay wakes on evtExtMessage rather than on its 10 ms poll.
//
// The rows after 15 ms gaps also run with the whole process on one CPU and on two, each shared
// with a thread that never waits (a busy machine).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "boardsim/sim_codes.h"
#include "busy_load.h"
#include "common/board_message.h"
#include "common/ext_ioctl.h"
#include "core/bringup.h"
#include "core/ext_host.h"
#include "core/host_state.h"
#include "core/run_loop.h"
#include "cpu_pin.h"
#include "log/log_sinks.h"
#include "options/options.h"
#include "platform/atomic_wait.h"
#include "platform/environment.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<uint32_t> g_answers{0};  // the word the measuring thread sleeps on
std::atomic<int64_t> g_answeredAt{0};  // Clock ticks of the last answer

// The extension in slot 0: claims every message; counts the board's echoes.
int32_t BenchExtension(uint32_t, uint32_t code, void* in, uint32_t inSize, void* out, uint32_t, uint32_t*) {
    if (code != VEXOEXTDLLIOCTL_ONMESSAGE || !in || !out) return 0;
    const uint8_t* m = static_cast<const uint8_t*>(in);
    if (inSize >= kMessageHeaderSize && IsDebugTextDestination(MessageDestination(m))) {
        g_answeredAt.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        g_answers.fetch_add(1, std::memory_order_release);
        platform::WakeWaiter(g_answers);
    }
    uint32_t claimed = 1;
    std::memcpy(out, &claimed, sizeof claimed);
    return 0;
}

void NoConsole(const void*, size_t) {}

// The library's entry as the relay sees it: notes when the relay hands a message over.
PFN_VEXOIOCtl g_library = nullptr;
std::atomic<int64_t> g_sentAt{0};  // Clock ticks of the last SEND_MES_TO_BOARD

uint32_t TimedVEXOIOCtl(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                        uint32_t* realOutSize) {
    if (code == VEXOIOCTL_SEND_MES_TO_BOARD)
        g_sentAt.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
    return g_library(board, code, in, inSize, out, outSize, realOutSize);
}

class RelayBench {
  public:
    RelayBench() = default;
    ~RelayBench() { Stop(); }
    RelayBench(const RelayBench&) = delete;
    RelayBench& operator=(const RelayBench&) = delete;

    bool Start(std::string& error) {
        dir_ = std::filesystem::temp_directory_path() / "vexoio-relay-bench";
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);  // the board's log file lands here
        std::ofstream((dir_ / "bench.ini").string()) << "[Bench]\nPciBoards=1\nHeartbeatMs=0\nLatencyMs=0\n";
        platform::SetEnv("VEXOSIM_CONFIG", (dir_ / "bench.ini").string());

        LogSetConsoleWriter(&NoConsole, false);
        LogInitConsole();
        LogConsoleOutput(false);
        host_ = std::make_unique<HostState>();
        std::string out = "outfile=" + std::string(VEXO_FIRMWARE_DIR) + "/vexo_demo.out";
        const char* argv[] = {"vexoio", out.c_str()};
        ParseOptions(2, argv, VEXO_BIN_DIR, host_->options);
        if (host_->options.exitCode != 0) return Fail(error, "options refused");
        SetActiveHost(host_.get());
        if (CreateCompleteEvents(*host_) != 0 || BindLibrary(*host_) != 0)
            return Fail(error, "library not bound");

        // The message path as the first loaded extension leaves it, with our extension in slot 0.
        ExtensionHost& ext = host_->ext;
        std::strcpy(ext.slots[0].name, "bench.dll");
        ext.slots[0].entry = &BenchExtension;
        ext.count = 1;
        ext.evtExtMessage.Reset();
        ext.messageEventCreated = true;
        ext.queue = CreateQueue(kExtMessageQueueSize);

        ReadPciList(*host_);
        if (!AttachAndLoadBoards(*host_) || !ConnectOrSetUpBuffers(*host_) ||
            !(host_->boards[0].State & BOARD_CONNECTED))
            return Fail(error, "board 0 not connected");
        g_library = host_->VEXOIOCtl;
        host_->VEXOIOCtl = &TimedVEXOIOCtl;
        relay_ = std::thread([this] {
            while (!stop_.load()) RelayExtensionMessages(*host_);
        });
        // Let the boot texts pass (they reach the extension as answers would): until none came
        // for 100 ms, at most 5 s.
        const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(5);
        for (uint32_t seen = g_answers.load(); Clock::now() < giveUp; seen = g_answers.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (g_answers.load() == seen) break;
        }
        return true;
    }

    void Stop() {
        if (!host_) return;
        stop_ = true;
        if (relay_.joinable()) relay_.join();
        Teardown(*host_);
        SetActiveHost(nullptr);
        LogCloseAll();
        host_.reset();
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        std::filesystem::remove_all(dir_);
    }

    // The board's receive count and when it last moved.
    boardsim::SimBoardStats Stats() {
        boardsim::SimBoardStats s{};
        uint32_t written = 0;
        host_->VEXOIOCtl(0, boardsim::VEXOSIM_IOCTL_GET_STATS, nullptr, 0, &s, sizeof s, &written);
        return s;
    }

  private:
    static bool Fail(std::string& error, const char* what) {
        error = what;
        return false;
    }

    std::filesystem::path dir_;
    std::unique_ptr<HostState> host_;
    std::thread relay_;
    std::atomic<bool> stop_{false};
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

enum class Placement { Unpinned, OneCpu, TwoCpus };

// Arg 0: pause between messages in microseconds (0: back to back; a pause lets the relay sit
// in its wait when the message comes). Arg 1: message size in bytes. Arg 2: the placement: the
// machine's CPUs as given, or the whole process on one or two of them, each loaded by a busy
// thread.
void BM_RelayLatency(benchmark::State& state) {
    const auto gap = std::chrono::microseconds(state.range(0));
    const auto placement = static_cast<Placement>(state.range(2));
    std::vector<uint8_t> m(static_cast<size_t>(state.range(1)), 0);
    WriteMessageHeader(m.data(), static_cast<uint16_t>(m.size()), 0, 0, 0x00100000, 0x0B000000);

    // The process's threads are all started below and inherit the main thread's CPUs.
    Pinning pinning;
    std::vector<int> cpus;
    if (placement == Placement::OneCpu) cpus = {pinning.Cpu(0)};
    if (placement == Placement::TwoCpus) cpus = {pinning.Cpu(0), pinning.Cpu(1)};
    std::unique_ptr<BusyLoad> load;
    if (!cpus.empty()) {
        if (!pinning.To(cpus)) {
            state.SkipWithError("cannot pin to the CPUs");
            return;
        }
        load = std::make_unique<BusyLoad>(cpus);
    }
    RelayBench bench;
    std::string error;
    if (!bench.Start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<double> receipt, relayed, roundTrip;
    for (auto _ : state) {
        uint32_t before = bench.Stats().txMessagesReceived;
        uint32_t answersBefore = g_answers.load(std::memory_order_acquire);
        Clock::time_point t0 = Clock::now();
        uint32_t r = AppIOCtl(0, APPIOCTL_MES_TO_BOARD, m.data(), static_cast<uint32_t>(m.size()), nullptr, 0,
                              nullptr);
        if (r != 0) {
            state.SkipWithError("pAppIOCtl refused the message");
            break;
        }
        // Sleeps until an answer comes after the board received the message.
        const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(2);
        Clock::time_point t1{}, t2{};  // the board's receipt, the answer
        bool answered = false;
        while (!answered && Clock::now() < giveUp) {
            platform::WaitWhileEqualFor(g_answers, answersBefore, giveUp - Clock::now());
            answersBefore = g_answers.load(std::memory_order_acquire);
            const boardsim::SimBoardStats s = bench.Stats();
            t1 = Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(s.lastReceivedNs)));
            t2 = Clock::time_point(Clock::duration(g_answeredAt.load(std::memory_order_relaxed)));
            answered = s.txMessagesReceived != before && t2 >= t1;
        }
        if (!answered) {
            state.SkipWithError("the board did not receive or answer the message");
            break;
        }
        Clock::time_point sent{Clock::duration(g_sentAt.load(std::memory_order_acquire))};
        receipt.push_back(Micros(t1 - t0));
        relayed.push_back(Micros(sent - t0));
        roundTrip.push_back(Micros(t2 - t0));
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        if (gap.count() > 0) std::this_thread::sleep_for(gap);
    }
    state.counters["receipt_p50_us"] = Percentile(receipt, 0.50);
    state.counters["receipt_p99_us"] = Percentile(receipt, 0.99);
    state.counters["receipt_max_us"] = Percentile(receipt, 1.0);
    state.counters["relay_p50_us"] = Percentile(relayed, 0.50);
    state.counters["relay_p99_us"] = Percentile(relayed, 0.99);
    state.counters["roundtrip_p50_us"] = Percentile(roundTrip, 0.50);
    state.counters["roundtrip_p99_us"] = Percentile(roundTrip, 0.99);
}

BENCHMARK(BM_RelayLatency)
    ->ArgNames({"gap_us", "bytes", "placement"})
    ->Args({0, 16, static_cast<int>(Placement::Unpinned)})
    ->Args({0, 4096, static_cast<int>(Placement::Unpinned)})
    ->Args({3000, 16, static_cast<int>(Placement::Unpinned)})
    ->Args({15000, 16, static_cast<int>(Placement::Unpinned)})
    ->Args({15000, 16, static_cast<int>(Placement::OneCpu)})
    ->Args({15000, 16, static_cast<int>(Placement::TwoCpus)})
    ->Iterations(400)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
