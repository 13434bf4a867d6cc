#pragma once
// The spin phase of a wait. A thread that blocks (a futex wait inside a condition variable)
// takes tens of microseconds to wake on another core; a partner that answers within a few
// microseconds is better met by looking at the flag in a short loop, so that the answer passes
// through the cache line alone and the partner has no thread to wake. The loop is bounded:
// a wait that lasts longer looks for one window and then blocks, so an idle thread costs no
// more than one window per wait.
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/cpu_relax.h"

namespace platform {

// How long a waiter spins before it blocks. It covers the gap between two requests of the
// host-run block cycle at 256 KiB (the host's own copy, clear and compare between an answer
// and its next request), the widest gap of a request path that is kept busy.
inline constexpr std::chrono::microseconds kSpinWindow{50};

// True when the calling thread may run on more than one CPU, as last looked up (the lookup is a
// system call). RefreshSeveralCpus looks again when that answer is older than 10 ms at now.
bool MayUseSeveralCpus();
void RefreshSeveralCpus(std::chrono::steady_clock::time_point now);

// Looks at done() for at most window; returns its last value.
//
// A thread that may run on several CPUs spins with the processor's pause between looks; should
// the scheduler have put the thread it waits for on the same CPU, the yield every few looks
// lets that one run. A thread bound to one CPU does not spin, since its partner may need that
// very CPU: it gives the CPU away at every look, and the partner, when it waits there, runs at
// once.
template <class Done>
bool SpinUntil(Done&& done, std::chrono::nanoseconds window = kSpinWindow) {
    if (done()) return true;
    if (window <= std::chrono::nanoseconds::zero()) return false;
    const bool severalCpus = MayUseSeveralCpus();
    // The clock and a yield cost far more than a look at the flag: with several CPUs they come
    // every few looks only, and a partner that answers within the first few looks costs no
    // clock reading at all (the window then starts that much later).
    constexpr uint32_t kLooksPerClockRead = 16;
    constexpr uint32_t kLooksPerYield = 64;
    std::chrono::steady_clock::time_point deadline{};
    for (uint32_t looks = 1;; ++looks) {
        if (!severalCpus || looks % kLooksPerYield == 0)
            std::this_thread::yield();
        else
            CpuRelax();
        if (done()) return true;
        if (severalCpus && looks % kLooksPerClockRead != 0) continue;
        const auto now = std::chrono::steady_clock::now();
        if (deadline == std::chrono::steady_clock::time_point{}) {
            RefreshSeveralCpus(now);
            deadline = now + window;
        } else if (now >= deadline) {
            return false;
        }
    }
}

}  // namespace platform
