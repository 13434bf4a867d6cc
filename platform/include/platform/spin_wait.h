#pragma once
// The spin phase of a wait. A thread that blocks (a futex wait inside a condition variable)
// takes tens of microseconds to wake on another core; a partner that answers within a few
// microseconds is better met by looking at the flag in a short loop, so that the answer passes
// through the cache line alone and the partner has no thread to wake. The loop is bounded:
// a wait that lasts longer looks for one window and then blocks, so an idle thread costs no
// more than one window per wait.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "platform/cpu_relax.h"
#include "platform/time_slice.h"

namespace platform {

// How long a waiter spins before it blocks. It covers the gap between two requests of the
// host-run block cycle at 256 KiB (the host's own copy, clear and compare between an answer
// and its next request), the widest gap of a request path that is kept busy.
inline constexpr std::chrono::microseconds kSpinWindow{50};

// Whether a waiter's next wait spins. A wait whose spin phase met its signal spins next time
// too; one that had to block spins next time only when it did not spin and the block was over
// within the window with the signal (a partner that takes its time, or a poll while nothing
// comes, costs no spinning). A waiter keeps one of these for the waits it makes.
class SpinChoice {
  public:
    bool Next() const { return next_.load(std::memory_order_relaxed); }
    void AfterBlocking(bool spun, std::chrono::nanoseconds blocked, bool signalled = true) {
        next_.store(!spun && signalled && blocked <= kSpinWindow, std::memory_order_relaxed);
    }

  private:
    std::atomic<bool> next_{true};
};

// True when the calling thread may run on more than one CPU, as last looked up (the lookup is a
// system call). RefreshSeveralCpus looks again when that answer is older than 10 ms at now.
bool MayUseSeveralCpus();
void RefreshSeveralCpus(std::chrono::steady_clock::time_point now);

// A yield that lasts longer than this gave the CPU to another thread; so did a gap as long as
// this between two looks of a spin (a preemption).
inline constexpr std::chrono::microseconds kYieldTakenAfter{10};

// How long a thread spins no more once another thread took its CPU while it spun. Its CPUs are
// then shared with threads that have work (a busy machine, or more threads than CPUs): a spinner
// holds a CPU that its partner or somebody else needs, and a yield hands it over for a whole time
// slice, during which the signal finds the waiter queued behind others instead of woken.
// Blocking at once is then the quick way. After the period one wait tries its luck again. The
// period starts short, since a single finding may be the waiter's own partner busy with other
// work on the same CPU; a finding again within a period's length after its end (the try failed)
// doubles it, up to the longest; a finding later starts over with the shortest. So a machine
// that stays busy costs a failed try only every so often, and one that has become quiet gets the
// spinning back soon.
inline constexpr std::chrono::milliseconds kContendedAtFirst{10};
inline constexpr std::chrono::milliseconds kContendedAtMost{1000};

// Below this many CPUs a thread's CPUs are scarce: the threads of the request path (a waiter,
// the library's board and delivery threads) and one busy thread beside them outnumber them. Only
// there does a taken CPU stop the spinning; with more CPUs a spinner that was preempted finds
// another CPU soon, and spinning keeps paying.
inline constexpr size_t kScarceCpus = 4;

// Whether the calling thread's CPUs count as shared with busy threads at now (within the period
// of its last finding), and the note of such a finding at now (kept only while its CPUs are
// scarce).
bool CpusContended(std::chrono::steady_clock::time_point now);
void NoteCpusContended(std::chrono::steady_clock::time_point now);

// A wake-up that reaches its sleeping thread this long after the waker gave it found the thread's
// CPU held by another thread that it could not displace: on a CPU it shares with busy threads a
// thread that spun has used up its share, and the scheduler lets it run again only after their
// time slices. That is the same finding as a taken CPU. A wake-up across idle CPUs of a virtual
// machine takes a few tens of microseconds.
inline constexpr std::chrono::microseconds kWakeUpTakenAfter{200};

// The moment a waker woke a sleeping waiter, kept for that waiter (the waker stamps it only when
// it finds a sleeper, that is when it makes the system call of the wake-up anyway).
class WakeUpTime {
  public:
    void Stamp() {
        ticks_.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    }
    // For a waiter that went to sleep at since and runs again at now: notes its CPUs contended
    // when the wake-up it was given after since reached it only after kWakeUpTakenAfter.
    void CheckAfterSleep(std::chrono::steady_clock::time_point since, std::chrono::steady_clock::time_point now) const {
        const std::chrono::steady_clock::time_point given{
            std::chrono::steady_clock::duration(ticks_.load(std::memory_order_relaxed))};
        if (given >= since && now - given > kWakeUpTakenAfter) NoteCpusContended(now);
    }

  private:
    std::atomic<std::chrono::steady_clock::rep> ticks_{0};
};

// How long a waiter on several CPUs spins before it starts to yield between its looks. A partner
// on another core answers well within it (a round trip of the request path takes about a
// microsecond).
inline constexpr std::chrono::microseconds kSpinBeforeYield{5};

// Looks at done() for at most window; returns its last value.
//
// A thread that may run on several CPUs spins with the processor's pause between looks, for
// kSpinBeforeYield without a break. After that it yields every few looks: a thread it has just
// woken is often queued on its own CPU (the scheduler puts a wakee beside its waker), and
// without the yield it would wait there until the window is over. A yield that lasts gave the
// CPU to a thread that needed it: then the waiter spins no further and sleeps, so a busy
// machine does not keep it off its CPU for whole time slices while its answer waits.
//
// A thread bound to one CPU first gives that CPU away once, since the thread it waits for may
// need that very CPU: when the yield lasts, another thread took the CPU and the waiter spins no
// further; when it comes back at once, nobody else wants that CPU, and spinning holds nobody up.
//
// A thread that found its CPU taken (a yield that lasted, or a preemption between two looks,
// whether the signal came meanwhile or not) notes it and does not spin for the period (see
// kContendedAtFirst): it looks once and returns, and its caller blocks.
template <class Done>
bool SpinUntil(Done&& done, std::chrono::nanoseconds window = kSpinWindow) {
    using Clock = std::chrono::steady_clock;
    if (done()) return true;
    PreferShortTimeSlices();
    if (window <= std::chrono::nanoseconds::zero()) return false;
    // The CPU went to another thread between since and now, and the signal has not come.
    auto cpuTaken = [&](Clock::time_point since, Clock::time_point now) {
        if (now - since <= kYieldTakenAfter) return false;
        NoteCpusContended(now);
        return true;
    };
    Clock::time_point deadline{}, yieldFrom{}, lastRead{};
    if (!MayUseSeveralCpus()) {
        const auto before = Clock::now();
        if (CpusContended(before)) return false;
        std::this_thread::yield();
        const auto after = Clock::now();
        RefreshSeveralCpus(after);
        if (cpuTaken(before, after)) return done();
        if (done()) return true;
        deadline = after + window;
        lastRead = after;  // the gaps between looks are measured from here
    }
    // The clock costs far more than a look at the flag: it is read every few looks only, and a
    // partner that answers within the first few looks costs no clock reading at all (the window
    // then starts that much later).
    constexpr uint32_t kLooksPerClockRead = 16;
    for (uint32_t looks = 1;; ++looks) {
        CpuRelax();
        if (done()) return true;
        if (looks % kLooksPerClockRead != 0) continue;
        auto now = Clock::now();
        if (deadline == Clock::time_point{}) {
            if (CpusContended(now)) return false;
            RefreshSeveralCpus(now);
            deadline = now + window;
            yieldFrom = now + kSpinBeforeYield;
        } else if (cpuTaken(lastRead, now)) {
            return done();
        } else if (now >= deadline) {
            return done();
        } else if (now >= yieldFrom) {
            std::this_thread::yield();
            const auto after = Clock::now();
            if (cpuTaken(now, after)) return done();
            now = after;
        }
        lastRead = now;
    }
}

}  // namespace platform
