// The auto-reset event with its spin phase, and the spin phase itself: no Set() is lost whether
// it meets the waiter spinning or asleep, a stop request still ends a sleeping wait within its
// slice, and a waiter on one CPU lets the thread it waits for run first.
#include "platform/spin_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "platform/stop_request.h"
#include "platform/thread_affinity.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Two threads hand a token back and forth through two events. The answering side sometimes
// answers at once (the waiter is still spinning), sometimes after the spin window (the waiter
// has gone to sleep), and sometimes right about when the window ends, where a Set() and a
// waiter going to sleep cross.
TEST(SpinEvent, NoSetIsLostWhetherTheWaiterSpinsOrSleeps) {
    platform::AutoResetEvent ask, answer;
    constexpr int kRounds = 4000;
    std::atomic<int> lost{0};
    std::thread responder([&] {
        std::mt19937 random(7);
        for (int i = 0; i < kRounds; ++i) {
            if (ask.Wait(5000) != platform::WaitResult::Signalled) ++lost;
            switch (random() % 8) {
                case 0:
                    std::this_thread::sleep_for(platform::kSpinWindow * 3);
                    break;
                case 1: {
                    auto until = Clock::now() + platform::kSpinWindow;
                    while (Clock::now() < until) {
                    }
                    break;
                }
                default:
                    break;
            }
            answer.Set();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        ask.Set();
        if (answer.WaitOrStop(5000) != platform::WaitResult::Signalled) ++lost;
    }
    responder.join();
    EXPECT_EQ(lost.load(), 0);
    EXPECT_EQ(answer.Wait(0), platform::WaitResult::TimedOut) << "one release per Set";
}

TEST(SpinEvent, ASetThatCameBeforeTheWaitReleasesItOnce) {
    platform::AutoResetEvent e;
    e.Set();
    e.Set();
    EXPECT_EQ(e.Wait(1000), platform::WaitResult::Signalled);
    EXPECT_EQ(e.Wait(0), platform::WaitResult::TimedOut);
    // After a time-out the next wait sleeps at once; a Set() still reaches it.
    std::thread setter([&] {
        std::this_thread::sleep_for(milliseconds(20));
        e.Set();
    });
    EXPECT_EQ(e.Wait(5000), platform::WaitResult::Signalled);
    setter.join();
}

TEST(SpinEvent, AStopRequestEndsASleepingWaitWithinItsSlice) {
    platform::ClearStopRequest();
    platform::AutoResetEvent e;
    std::thread stopper([] {
        std::this_thread::sleep_for(milliseconds(50));
        platform::RequestStop();
    });
    auto start = Clock::now();
    EXPECT_EQ(e.WaitOrStop(10000), platform::WaitResult::Stopped);
    auto took = Clock::now() - start;
    stopper.join();
    platform::ClearStopRequest();
    EXPECT_GE(took, milliseconds(45));
    EXPECT_LT(took, milliseconds(1000)) << "a 20 ms slice, with room for a loaded machine";
}

TEST(SpinUntil, ReturnsAsSoonAsTheConditionHolds) {
    if (platform::ThreadCpus().size() < 2) GTEST_SKIP() << "one CPU: nothing spins";
    std::atomic<bool> flag{false};
    std::thread setter([&] {
        std::this_thread::sleep_for(microseconds(5));
        flag = true;
    });
    // A long window: the spin ends when the flag comes (or the window is over, when the setter
    // was slow to start).
    bool seen = platform::SpinUntil([&] { return flag.load(); }, milliseconds(200));
    setter.join();
    EXPECT_TRUE(seen || flag.load());
    // With nothing coming it gives up: after the window, or earlier when a yield on a busy
    // machine gave its CPU away.
    auto start = Clock::now();
    EXPECT_FALSE(platform::SpinUntil([] { return false; }, milliseconds(2)));
    EXPECT_LT(Clock::now() - start, milliseconds(500));
}

// A waiter on two CPUs that both run busy threads: its first yields give a CPU away, and it
// stops spinning there and then instead of holding the CPU for its whole window.
TEST(SpinUntil, OnBusyCpusTheWaiterStopsAtTheFirstYieldThatGivesItsCpuAway) {
    std::vector<int> cpus = platform::ThreadCpus();
    if (cpus.size() < 2) GTEST_SKIP() << "one CPU: the waiter yields once and never spins";
    const std::vector<int> pair{cpus[0], cpus[1]};
    std::atomic<bool> stop{false};
    std::atomic<int> busy{0};
    std::vector<std::thread> hogs;
    for (int cpu : pair)
        hogs.emplace_back([&, cpu] {
            platform::SetThreadCpus({cpu});
            ++busy;
            while (!stop.load(std::memory_order_relaxed)) {
            }
        });
    while (busy.load() < 2) std::this_thread::yield();

    Clock::duration took{};
    bool spun = false;
    std::thread waiter([&] {
        if (!platform::SetThreadCpus(pair)) return;
        auto start = Clock::now();
        spun = !platform::SpinUntil([] { return false; }, std::chrono::seconds(3));
        took = Clock::now() - start;
    });
    waiter.join();
    stop = true;
    for (std::thread& hog : hogs) hog.join();
    ASSERT_TRUE(spun) << "the thread could not be placed";
    EXPECT_LT(took, std::chrono::seconds(1)) << "it held the CPU for most of its 3 s window";
}

// A thread that found its CPU taken spins no more for a while: it looks once and returns, so
// that its caller blocks at once instead of handing its CPU over for a time slice each time.
// Looks are counted, not time.
TEST(SpinUntil, AfterItsCpuWasTakenTheWaiterLooksOnceAndReturns) {
    std::vector<int> cpus = platform::ThreadCpus();
    if (cpus.empty()) GTEST_SKIP() << "the system does not tell the CPUs";
    size_t looks = 0;
    std::thread waiter([&] {
        // On one CPU, where the threads of a request path outnumber the CPUs.
        ASSERT_TRUE(platform::SetThreadCpus({cpus.back()}));
        // The finding is dated a minute ahead, so that its short period still covers the spin
        // below however late a loaded machine runs it.
        const auto at = Clock::now() + std::chrono::minutes(1);
        platform::NoteCpusContended(at);
        EXPECT_TRUE(platform::CpusContended(at + platform::kContendedAtFirst / 2));
        EXPECT_FALSE(platform::CpusContended(at + platform::kContendedAtFirst));
        EXPECT_FALSE(platform::SpinUntil([&] { return ++looks, false; }, std::chrono::seconds(1)));
    });
    waiter.join();
    EXPECT_EQ(looks, 1u) << "one look";
    // Another thread has its own record; and with plenty of CPUs a taken one is no reason to
    // stop spinning.
    bool otherContended = true;
    std::thread other([&] { otherContended = platform::CpusContended(Clock::now()); });
    other.join();
    EXPECT_FALSE(otherContended);
    if (cpus.size() < platform::kScarceCpus) return;
    bool plentyContended = true;
    std::thread plenty([&] {
        const auto now = Clock::now();
        platform::NoteCpusContended(now);
        plentyContended = platform::CpusContended(now);
    });
    plenty.join();
    EXPECT_FALSE(plentyContended);
}

// Two threads bound to one CPU hand a token back and forth through SpinUntil. A waiter that
// spun there would keep the CPU from the partner it waits for until its window ends or the
// scheduler preempts it, looking thousands of times each time; one that gives the CPU away first
// lets the partner answer, and looks a few times. Looks are counted, not misses or time: how often
// a waiter misses its token depends on the other threads that share the CPU, how often it looks
// while it holds the CPU does not.
TEST(SpinUntil, OnOneCpuTheWaiterLetsItsPartnerRunFirst) {
    std::vector<int> cpus = platform::ThreadCpus();
    if (cpus.empty()) GTEST_SKIP() << "the system does not tell the CPUs";
    const int cpu = cpus.back();
    constexpr int kHandoffs = 1000;
    std::atomic<int> token{0};
    std::atomic<long> looks{0};
    auto play = [&](int parity) {
        if (!platform::SetThreadCpus({cpu})) return;
        for (int i = parity; i < 2 * kHandoffs; i += 2) {
            // A waiter that did not see its token gives the CPU away before it looks again, as
            // a caller that blocks would.
            while (!platform::SpinUntil(
                [&] {
                    ++looks;
                    return token.load() == i;
                },
                platform::kSpinWindow))
                std::this_thread::yield();
            token.store(i + 1);
        }
    };
    std::thread even(play, 0), odd(play, 1);
    even.join();
    odd.join();
    EXPECT_EQ(token.load(), 2 * kHandoffs);
    EXPECT_LT(looks.load(), 100L * kHandoffs) << kHandoffs << " handoffs";
}

// A waiter bound to one CPU that nobody else needs spins on for its window: its first reading of
// the clock in the loop is no preemption. The condition holds at the 400th look, well past the
// first reading (the 16th look); a spin that gave up there returns false. Each try runs on
// another CPU, so that a busy CPU of a loaded machine, which may really take the spinner's CPU,
// does not decide alone.
TEST(SpinUntil, OnOneIdleCpuTheWaiterSpinsPastItsFirstClockReading) {
    std::vector<int> cpus = platform::ThreadCpus();
    if (cpus.empty()) GTEST_SKIP() << "the system does not tell the CPUs";
    int met = 0;
    for (size_t attempt = 0; attempt < 2 * cpus.size() && met == 0; ++attempt) {
        const int cpu = cpus[attempt % cpus.size()];
        std::thread waiter([&] {
            if (!platform::SetThreadCpus({cpu})) return;
            int looks = 0;
            if (platform::SpinUntil([&] { return ++looks >= 400; }, milliseconds(50))) ++met;
        });
        waiter.join();
    }
    EXPECT_EQ(met, 1) << "every spin ended before its 400th look";
}

// A wake-up that reaches its sleeper long after it was given means that the sleeper's CPU was
// held by others; one given before the sleep began, or reaching it soon, is no such finding.
TEST(WakeUpTime, ALateWakeUpNotesTheCpusContended) {
    struct Case {
        const char* what;
        microseconds givenAfterSleep;  // when the wake-up was given, from the sleep's start
        microseconds reachedAfterGiven;
        bool contended;
    };
    const Case cases[] = {
        {"reached at once", microseconds(10), microseconds(5), false},
        {"reached just within the bound", microseconds(10), platform::kWakeUpTakenAfter - microseconds(20), false},
        {"reached late", microseconds(10), platform::kWakeUpTakenAfter + microseconds(1), true},
        {"given before the sleep", microseconds(-10), milliseconds(5), false},
    };
    std::vector<int> cpus = platform::ThreadCpus();
    if (cpus.empty()) GTEST_SKIP() << "the system does not tell the CPUs";
    for (const Case& c : cases) {
        bool contended = !c.contended;
        std::thread sleeper([&] {
            // On one CPU: only where CPUs are scarce does a finding count.
            if (!platform::SetThreadCpus({cpus.back()})) return;
            platform::WakeUpTime wokenAt;
            wokenAt.Stamp();
            const auto given = Clock::now();
            wokenAt.CheckAfterSleep(given - c.givenAfterSleep, given + c.reachedAfterGiven);
            contended = platform::CpusContended(given + c.reachedAfterGiven);
        });
        sleeper.join();
        EXPECT_EQ(contended, c.contended) << c.what;
    }
}

// The period without spinning after a finding: it doubles while each try after one fails at once,
// up to its longest, and starts over with the shortest after a finding that comes later. Times
// are given, not waited for.
TEST(SpinUntil, ContendedPeriodsDoubleWhileTheTriesFailAndStartOverLater) {
    std::vector<int> cpus = platform::ThreadCpus();
    if (cpus.empty()) GTEST_SKIP() << "the system does not tell the CPUs";
    using platform::kContendedAtFirst;
    std::vector<Clock::duration> periods;
    std::thread waiter([&] {
        if (!platform::SetThreadCpus({cpus.back()})) return;  // scarce CPUs
        // The length of the period that a finding at `at` starts.
        auto periodAfter = [](Clock::time_point at) {
            platform::NoteCpusContended(at);
            Clock::duration length{};
            while (platform::CpusContended(at + length)) length += microseconds(100);
            return length;
        };
        Clock::time_point at = Clock::now();
        Clock::duration last = periodAfter(at);
        periods.push_back(last);
        for (int failedTry = 0; failedTry < 12; ++failedTry) {  // each at its period's end
            at += last;
            last = periodAfter(at);
            periods.push_back(last);
        }
        periods.push_back(periodAfter(at + last + 3 * last));  // long after the last one ended
    });
    waiter.join();
    ASSERT_EQ(periods.size(), 14u);
    EXPECT_EQ(periods[0], Clock::duration(kContendedAtFirst));
    EXPECT_EQ(periods[1], Clock::duration(2 * kContendedAtFirst));
    EXPECT_EQ(periods[2], Clock::duration(4 * kContendedAtFirst));
    EXPECT_EQ(periods[12], Clock::duration(platform::kContendedAtMost)) << "no longer than the longest";
    EXPECT_EQ(periods[13], Clock::duration(kContendedAtFirst)) << "a later finding starts over";
}

}  // namespace
