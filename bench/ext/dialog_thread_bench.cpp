// How long the dialog thread is held by any one of its handlers, with 512 channels (16 boards
// with four TIRM8 each):
//
// - BM_TreeBuild: the 16 resource maps arrive at once, as the boards answer the request; the
//   dialog reads every channel's ROM, each simulated board answering a read 2 ms later, until
//   every record is in. The dialog runs on the system clock and a small event loop that fires
//   its timers when they fall due and sleeps between them (the loop sleeps, never a handler).
//   Its rows: the longest handler, and the time until the tree is complete (the iteration time).
// - BM_Recording: the 512 channels record all four streams into 2,048 files while DATA arrives
//   at real speed (500 frames a second per channel, 30 frames a message); the signal time is
//   simulated, the handlers run as fast as they can: a drain every 5 ms of signal time (the
//   look-again the dialog asks for while messages keep coming). Its rows: the longest drain and
//   the share of one core the drains take per second of signal.
//
// The goal for both: no handler longer than 20 ms. Each runs unpinned (the headline figure) and
// pinned to one CPU.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board_messages.h"
#include "cpu_pin.h"
#include "dialog/tirm_dialog.h"
#include "fake_clock.h"
#include "fake_view.h"
#include "sixteen_boards.h"
#include "support/temp_dir.h"

namespace {

using namespace sixteen_boards;

constexpr uint32_t kRomAnswerMs = 2;
constexpr uint32_t kFramesPerSecond = 500;
constexpr uint32_t kSignalSeconds = 10;

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The dialog's clock on the system's time: a pause of the dialog really holds its thread.
class RealClock : public DialogClock {
  public:
    void Sleep(uint32_t milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
    LocalTime Now() override { return {2026, 3, 14, 9, 26, 53}; }
    uint64_t Milliseconds() override { return static_cast<uint64_t>(NowMs()); }
};

// The dialog thread's event loop in miniature: posted drains, the dialog's timers and its
// look-again, and the simulated boards' answers to ROM reads, each when it falls due.
class EventLoop : public FakeView, public DialogPoster {
  public:
    static EventLoop* current;

    void SetTimer(uint32_t id, uint32_t milliseconds) override { timers_[id] = NowMs() + milliseconds; }
    void KillTimer(uint32_t id) override { timers_.erase(id); }
    void Post(DialogEvent event) override {
        if (event == DialogEvent::BoardMessages) drainPosted_ = true;
    }
    void PostAfter(DialogEvent event, uint32_t milliseconds) override {
        if (event == DialogEvent::BoardMessages) drainAgainAt_ = NowMs() + milliseconds;
    }

    static uint32_t AppIOCtl(uint32_t board, uint32_t, void* in, uint32_t inSize, void*, uint32_t, uint32_t*) {
        const auto* m = static_cast<const uint8_t*>(in);
        if (current && inSize >= kTirmHeaderSize && TirmCode(m) == TIRM_CMD_READ_MEZROM)
            current->answers_.emplace(NowMs() + kRomAnswerMs,
                                      ErasedRom(board, TirmChannelAddress(MessageDestination(m).word)));
        return 0;
    }

    // Runs until done() holds; returns false when nothing was left to wait for before.
    template <class Done>
    bool Run(CTIRMDlg& dialog, Done&& done) {
        while (!done()) {
            const double now = NowMs();
            while (!answers_.empty() && answers_.begin()->first <= now) {
                const Message& m = answers_.begin()->second;
                dialog.PostBoardMessage(m.data(), static_cast<uint32_t>(m.size()), nullptr);
                answers_.erase(answers_.begin());
            }
            if (drainPosted_ || (drainAgainAt_ > 0 && drainAgainAt_ <= now)) {
                drainPosted_ = false;
                drainAgainAt_ = 0;
                Time([&] { dialog.OnBoardMessages(); });
                continue;
            }
            auto due = std::min_element(timers_.begin(), timers_.end(),
                                        [](const auto& a, const auto& b) { return a.second < b.second; });
            if (due != timers_.end() && due->second <= now) {
                const uint32_t id = due->first;
                Time([&] { dialog.OnTimer(id); });
                continue;
            }
            double next = 1e300;
            if (!answers_.empty()) next = answers_.begin()->first;
            if (drainAgainAt_ > 0) next = std::min(next, drainAgainAt_);
            if (due != timers_.end()) next = std::min(next, due->second);
            if (next == 1e300) return false;
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(next - now));
        }
        return true;
    }

    template <class Handler>
    void Time(Handler&& handler) {
        const double start = NowMs();
        handler();
        longestMs = std::max(longestMs, NowMs() - start);
    }

    double longestMs = 0;

  private:
    std::map<uint32_t, double> timers_;
    bool drainPosted_ = false;
    double drainAgainAt_ = 0;
    std::multimap<double, Message> answers_;
};
EventLoop* EventLoop::current = nullptr;

bool AllRead(const CTIRMDlg& dialog) {
    for (uint32_t board = 0; board < kBenchBoards; ++board)
        for (uint32_t m = 0; m < kMezzaninesPerBoard; ++m)
            for (uint32_t c = 0; c < kChannelsPerMezzanine; ++c) {
                const ChannelRecord* channel = CTIRMDlg::GetChannelRecord(
                    dialog.FindChannelItem(ChannelAddressWord(board, ChannelAddress(m, c))));
                if (!channel || channel->state != CS_NOT_CALIBRATED) return false;
            }
    return true;
}

void BM_TreeBuild(benchmark::State& state) {
    CpuPin pin(state.range(0) != 0);
    double longest = 0;
    for (auto _ : state) {
        testsupport::TempDir directory;
        RealClock clock;
        EventLoop loop;
        EventLoop::current = &loop;
        std::atomic<bool> requested{true};
        DialogServices services = ServicesIn(directory, &loop, &clock, &requested);
        services.pAppIOCtl = &EventLoop::AppIOCtl;
        services.poster = &loop;
        CTIRMDlg dialog(services);
        const double start = NowMs();
        for (uint32_t board = 0; board < kBenchBoards; ++board)
            for (const Message& m : BoardMap(board))
                dialog.PostBoardMessage(m.data(), static_cast<uint32_t>(m.size()), nullptr);
        const bool complete = loop.Run(dialog, [&] { return AllRead(dialog); });
        state.SetIterationTime((NowMs() - start) / 1000);
        EventLoop::current = nullptr;
        longest = std::max(longest, loop.longestMs);
        if (!complete) {
            state.SkipWithError("the tree was not complete");
            return;
        }
    }
    state.counters["longest handler ms"] = longest;
}
BENCHMARK(BM_TreeBuild)->Arg(0)->Arg(1)->ArgName("pinned")->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

class NoPoster : public DialogPoster {
  public:
    void Post(DialogEvent) override {}
    void PostAfter(DialogEvent, uint32_t) override {}
};

void BM_Recording(benchmark::State& state) {
    CpuPin pin(state.range(0) != 0);
    testsupport::TempDir directory;
    FakeClock clock;
    FakeView view(&clock);
    NoPoster poster;
    std::atomic<bool> requested{true};
    DialogServices services = ServicesIn(directory, &view, &clock, &requested);
    services.poster = &poster;
    CTIRMDlg dialog(services);
    auto deliver = [&](const Message& m) {
        dialog.PostBoardMessage(m.data(), static_cast<uint32_t>(m.size()), nullptr);
    };
    for (uint32_t board = 0; board < kBenchBoards; ++board)
        for (const Message& m : BoardMap(board)) deliver(m);
    dialog.OnBoardMessages();
    for (uint32_t board = 0; board < kBenchBoards; ++board)
        for (uint32_t m = 0; m < kMezzaninesPerBoard; ++m)
            for (uint32_t c = 0; c < kChannelsPerMezzanine; ++c) deliver(ErasedRom(board, ChannelAddress(m, c)));
    dialog.OnBoardMessages();
    for (int id : {IDC_OSC_W0, IDC_OSC_W1, IDC_OSC_UW, IDC_OSC_US}) view.SetControlChecked(id, true);
    const double startAt = NowMs();
    dialog.OnOscillogramsButton();
    const double startMs = NowMs() - startAt;
    if (dialog.OscRecording() != static_cast<int32_t>(kChannelCount)) {
        state.SkipWithError("not every channel records");
        return;
    }
    const std::vector<Message> messages = DataMessages(0);
    // Messages of all channels per 5 ms of signal, in the boards' order round and round.
    const double perLook = double{kChannelCount} * kFramesPerSecond / kFramesPerMessage * kDrainAgainMs / 1000;
    const uint32_t looks = kSignalSeconds * 1000 / kDrainAgainMs;
    double longest = 0, busyMs = 0;
    size_t next = 0;
    for (auto _ : state) {
        double owed = 0;
        for (uint32_t look = 0; look < looks; ++look) {
            for (owed += perLook; owed >= 1; owed -= 1) {
                deliver(messages[next]);
                next = (next + 1) % messages.size();
            }
            const double start = NowMs();
            dialog.OnBoardMessages();
            const double took = NowMs() - start;
            longest = std::max(longest, took);
            busyMs += took;
        }
    }
    dialog.OnStopButton();
    state.counters["longest handler ms"] = longest;
    state.counters["core %"] = busyMs / (static_cast<double>(state.iterations()) * kSignalSeconds * 1000) * 100;
    state.counters["start ms"] = startMs;
}
BENCHMARK(BM_Recording)->Arg(0)->Arg(1)->ArgName("pinned")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
