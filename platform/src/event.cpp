#include "platform/event.h"

#include <algorithm>
#include <chrono>

#include "platform/atomic_wait.h"
#include "platform/spin_wait.h"
#include "platform/stop_request.h"
#include "platform/time_slice.h"

namespace platform {

// Set() and a waiter about to sleep meet as in Dekker's handshake: the waiter counts itself a
// sleeper and then looks at the flag, Set() raises the flag and then looks at the count (all
// sequentially consistent). Either Set() sees the sleeper and wakes it, or the waiter sees the
// flag before it sleeps; and a waiter that sleeps only while the word still holds 0 cannot sleep
// through a Set() that came after its last look.
void AutoResetEvent::Set() {
    signalled_.store(1);
    if (sleepers_.load() == 0) return;
    wokenAt_.Stamp();
    WakeWaiter(signalled_);
}

void AutoResetEvent::Reset() {
    signalled_.store(0);
}

bool AutoResetEvent::TryTake() {
    return signalled_.load() != 0 && signalled_.exchange(0) != 0;
}

bool AutoResetEvent::SpinFor(uint32_t timeoutMs) {
    auto window = std::min<std::chrono::nanoseconds>(kSpinWindow, std::chrono::milliseconds(timeoutMs));
    return SpinUntil([this] { return signalled_.load(std::memory_order_relaxed) != 0; }, window) && TryTake();
}

WaitResult AutoResetEvent::Blocked(std::chrono::steady_clock::time_point start, bool spun,
                                   WaitResult result) {
    const auto now = std::chrono::steady_clock::now();
    if (result == WaitResult::Signalled) wokenAt_.CheckAfterSleep(start, now);
    spinChoice_.AfterBlocking(spun, now - start, result == WaitResult::Signalled);
    return result;
}

WaitResult AutoResetEvent::Sleep(std::chrono::steady_clock::time_point deadline, bool stoppable) {
    // A stop request comes from a signal handler, which cannot wake the sleeper: a stoppable wait
    // looks at the request between short slices.
    constexpr auto kSlice = std::chrono::milliseconds(20);
    sleepers_.fetch_add(1);
    WaitResult result = WaitResult::TimedOut;
    for (;;) {
        if (TryTake()) {
            result = WaitResult::Signalled;
            break;
        }
        if (stoppable && StopRequested()) {
            result = WaitResult::Stopped;
            break;
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) break;
        WaitWhileEqualFor(signalled_, 0, stoppable ? std::min<std::chrono::nanoseconds>(left, kSlice) : left);
    }
    sleepers_.fetch_sub(1);
    return result;
}

WaitResult AutoResetEvent::Wait(uint32_t timeoutMs) {
    if (TryTake()) return WaitResult::Signalled;
    PreferShortTimeSlices();
    const bool spin = spinChoice_.Next();
    if (spin && SpinFor(timeoutMs)) return WaitResult::Signalled;
    const auto start = std::chrono::steady_clock::now();
    return Blocked(start, spin, Sleep(start + std::chrono::milliseconds(timeoutMs), false));
}

WaitResult AutoResetEvent::WaitOrStop(uint32_t timeoutMs) {
    if (TryTake()) return WaitResult::Signalled;
    if (StopRequested()) return WaitResult::Stopped;
    PreferShortTimeSlices();
    const bool spin = spinChoice_.Next();
    if (spin && SpinFor(timeoutMs)) return WaitResult::Signalled;
    const auto start = std::chrono::steady_clock::now();
    return Blocked(start, spin, Sleep(start + std::chrono::milliseconds(timeoutMs), true));
}

}  // namespace platform
