#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/spin_wait.h"

namespace platform {

enum class WaitResult { Signalled, TimedOut, Stopped };

// Auto-reset event: Set() releases one waiter (or the next one to wait); a released wait resets it.
//
// A wait first spins for a short, bounded time (spin_wait.h) and only then blocks, so that a
// Set() from another core within that time costs no wake-up on either side. A waiter sleeps on
// the flag's word itself (atomic_wait.h: on Linux one futex call, no lock and no condition
// variable, the cheapest handoff where CPUs are scarce and every wait blocks); Set() makes the
// wake-up call only when a waiter has gone to sleep. A wait spins only when the last one was
// over within a spin window: an event polled with short time-outs while nothing comes (the run
// loop's relay wait), or signalled by a partner that takes its time (or cannot run on a busy
// machine), costs no CPU; it spins again once a wait has been short.
class AutoResetEvent {
  public:
    AutoResetEvent() = default;
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Set();
    void Reset();
    // Waits up to timeoutMs; Signalled or TimedOut.
    WaitResult Wait(uint32_t timeoutMs);
    // As Wait, but also returns Stopped as soon as a stop was requested (see stop_request.h).
    WaitResult WaitOrStop(uint32_t timeoutMs);

  private:
    bool TryTake();
    // The spin phase, bounded by the wait's own time; true when it took the signal.
    bool SpinFor(uint32_t timeoutMs);
    // Sleeps until the signal is taken, a stop was requested (when stoppable) or the deadline.
    WaitResult Sleep(std::chrono::steady_clock::time_point deadline, bool stoppable);
    // After a wait that blocked at start (having spun or not) and ended with result.
    WaitResult Blocked(std::chrono::steady_clock::time_point start, bool spun, WaitResult result);

    std::atomic<uint32_t> signalled_{0};  // 1 while set; the word the sleepers wait on
    SpinChoice spinChoice_;
    std::atomic<uint32_t> sleepers_{0};  // waiters between their last look and their wake-up
    WakeUpTime wokenAt_;                  // when Set() last woke a sleeper
};

}  // namespace platform
