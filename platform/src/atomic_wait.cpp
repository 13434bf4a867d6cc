#include "platform/atomic_wait.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#else
#include <thread>
#endif

namespace platform {

#if defined(__linux__)

namespace {

// The word's own futex, private to the process. A wait returns at once when the word no longer
// holds the value (the kernel compares it under its own lock, so a change just before is never
// slept through), and also on a signal or a spurious wake-up: the callers look again.
void Futex(const std::atomic<uint32_t>& word, int op, uint32_t value, const timespec* timeout) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), op | FUTEX_PRIVATE_FLAG, value, timeout,
            nullptr, 0);
}

}  // namespace

void WaitWhileEqual(const std::atomic<uint32_t>& word, uint32_t expected) {
    if (word.load(std::memory_order_relaxed) == expected) Futex(word, FUTEX_WAIT, expected, nullptr);
}

void WaitWhileEqualFor(const std::atomic<uint32_t>& word, uint32_t expected, std::chrono::nanoseconds timeout) {
    if (timeout <= std::chrono::nanoseconds::zero() || word.load(std::memory_order_relaxed) != expected) return;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    timespec relative{};
    relative.tv_sec = static_cast<time_t>(seconds.count());
    relative.tv_nsec = static_cast<long>((timeout - seconds).count());
    Futex(word, FUTEX_WAIT, expected, &relative);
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
