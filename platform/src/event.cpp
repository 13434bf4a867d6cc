#include "platform/event.h"

#include <algorithm>
#include <chrono>

#include "platform/spin_wait.h"
#include "platform/stop_request.h"
#include "platform/time_slice.h"

namespace platform {

// Set() and a waiter about to sleep meet as in Dekker's handshake: the waiter counts itself a
// sleeper and then looks at the flag, Set() raises the flag and then looks at the count (all
// sequentially consistent). Either Set() sees the sleeper and wakes it under the lock, or the
// waiter sees the flag before it sleeps.
void AutoResetEvent::Set() {
    signalled_.store(true);
    if (sleepers_.load() == 0) return;
    wokenAt_.Stamp();
    { std::lock_guard<std::mutex> g(m_); }
    cv_.notify_one();
}

void AutoResetEvent::Reset() {
    signalled_.store(false);
}

bool AutoResetEvent::TryTake() {
    return signalled_.load() && signalled_.exchange(false);
}

bool AutoResetEvent::SpinFor(uint32_t timeoutMs) {
    auto window = std::min<std::chrono::nanoseconds>(kSpinWindow, std::chrono::milliseconds(timeoutMs));
    return SpinUntil([this] { return signalled_.load(std::memory_order_relaxed); }, window) && TryTake();
}

WaitResult AutoResetEvent::Blocked(std::chrono::steady_clock::time_point start, bool spun,
                                   WaitResult result) {
    const auto now = std::chrono::steady_clock::now();
    if (result == WaitResult::Signalled) wokenAt_.CheckAfterSleep(start, now);
    spinChoice_.AfterBlocking(spun, now - start, result == WaitResult::Signalled);
    return result;
}

WaitResult AutoResetEvent::Wait(uint32_t timeoutMs) {
    if (TryTake()) return WaitResult::Signalled;
    PreferShortTimeSlices();
    const bool spin = spinChoice_.Next();
    if (spin && SpinFor(timeoutMs)) return WaitResult::Signalled;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> g(m_);
    sleepers_.fetch_add(1);
    bool taken = cv_.wait_until(g, deadline, [this] { return TryTake(); });
    sleepers_.fetch_sub(1);
    return Blocked(start, spin, taken ? WaitResult::Signalled : WaitResult::TimedOut);
}

WaitResult AutoResetEvent::WaitOrStop(uint32_t timeoutMs) {
    // A stop request comes from a signal handler, which cannot notify a condition variable;
    // the wait therefore looks at the request between short slices.
    constexpr uint32_t kSliceMs = 20;
    if (TryTake()) return WaitResult::Signalled;
    if (StopRequested()) return WaitResult::Stopped;
    PreferShortTimeSlices();
    const bool spin = spinChoice_.Next();
    if (spin && SpinFor(timeoutMs)) return WaitResult::Signalled;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> g(m_);
    sleepers_.fetch_add(1);
    WaitResult result = WaitResult::TimedOut;
    for (;;) {
        if (TryTake()) {
            result = WaitResult::Signalled;
            break;
        }
        if (StopRequested()) {
            result = WaitResult::Stopped;
            break;
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        auto slice = std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                   std::chrono::milliseconds(kSliceMs));
        cv_.wait_for(g, slice);
    }
    sleepers_.fetch_sub(1);
    return Blocked(start, spin, result);
}

}  // namespace platform
