#include "platform/atomic_wait.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <algorithm>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#else
#include <thread>
#endif

namespace platform {

#if defined(__linux__)

namespace {

// ThreadSanitizer runs a signal's handler only when the thread that took the signal next enters
// a function it intercepts, and the futex system call is none: a thread asleep on a word would
// keep a stop request from its handler for good. Under it a wait sleeps at most a slice (a wait
// may return while the word still holds its value) and ends through an intercepted call.
#if defined(__SANITIZE_THREAD__)
#define VEXO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VEXO_THREAD_SANITIZER 1
#endif
#endif
#ifdef VEXO_THREAD_SANITIZER
constexpr std::chrono::nanoseconds kLongestSleep = std::chrono::milliseconds(20);
void LetPendingSignalsRun() {
    timespec none{};
    nanosleep(&none, nullptr);
}
#else
constexpr std::chrono::nanoseconds kLongestSleep = std::chrono::nanoseconds::max();
void LetPendingSignalsRun() {}
#endif

// The word's own futex, private to the process. A wait returns at once when the word no longer
// holds the value (the kernel compares it under its own lock, so a change just before is never
// slept through), and also on a signal or a spurious wake-up: the callers look again.
void Futex(const std::atomic<uint32_t>& word, int op, uint32_t value, const timespec* timeout) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), op | FUTEX_PRIVATE_FLAG, value, timeout,
            nullptr, 0);
}

void FutexWait(const std::atomic<uint32_t>& word, uint32_t expected, std::chrono::nanoseconds timeout) {
    timeout = std::min(timeout, kLongestSleep);
    if (timeout == std::chrono::nanoseconds::max()) {
        Futex(word, FUTEX_WAIT, expected, nullptr);
        return;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    timespec relative{};
    relative.tv_sec = static_cast<time_t>(seconds.count());
    relative.tv_nsec = static_cast<long>((timeout - seconds).count());
    Futex(word, FUTEX_WAIT, expected, &relative);
    LetPendingSignalsRun();
}

}  // namespace

void WaitWhileEqual(const std::atomic<uint32_t>& word, uint32_t expected) {
    if (word.load(std::memory_order_relaxed) == expected)
        FutexWait(word, expected, std::chrono::nanoseconds::max());
}

void WaitWhileEqualFor(const std::atomic<uint32_t>& word, uint32_t expected, std::chrono::nanoseconds timeout) {
    if (timeout <= std::chrono::nanoseconds::zero() || word.load(std::memory_order_relaxed) != expected) return;
    FutexWait(word, expected, timeout);
}

void WakeWaiter(std::atomic<uint32_t>& word) {
    Futex(word, FUTEX_WAKE, 1, nullptr);
}

#else

// The C++ library waits on the word itself here; a timed wait looks at it between short sleeps.
void WaitWhileEqual(const std::atomic<uint32_t>& word, uint32_t expected) {
    word.wait(expected, std::memory_order_relaxed);
}

void WaitWhileEqualFor(const std::atomic<uint32_t>& word, uint32_t expected, std::chrono::nanoseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (word.load(std::memory_order_relaxed) == expected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

void WakeWaiter(std::atomic<uint32_t>& word) {
    word.notify_one();
}

#endif

}  // namespace platform
