#include "platform/atomic_wait.h"

#include <windows.h>

#include <chrono>
#include <cstddef>

namespace platform {

namespace {

// Waiters sleep in one of a few buckets, chosen by the word's address. A waiter looks at the word
// under its bucket's lock and sleeps in the same step as it lets the lock go; a waker takes the
// lock after changing the word, so a waiter either sees the change or is asleep when the wake
// comes. Every waiter of the bucket is woken, since words share buckets.
struct Bucket {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
};

constexpr size_t kBuckets = 64;
Bucket g_buckets[kBuckets];

Bucket& BucketOf(const void* word) {
    return g_buckets[(reinterpret_cast<uintptr_t>(word) >> 2) % kBuckets];
}

}  // namespace

void WaitWhileEqual(const std::atomic<uint32_t>& word, uint32_t expected) {
    Bucket& b = BucketOf(&word);
    ::AcquireSRWLockExclusive(&b.lock);
    while (word.load(std::memory_order_relaxed) == expected)
        ::SleepConditionVariableSRW(&b.changed, &b.lock, INFINITE, 0);
    ::ReleaseSRWLockExclusive(&b.lock);
}

void WaitWhileEqualFor(const std::atomic<uint32_t>& word, uint32_t expected, std::chrono::nanoseconds timeout) {
    if (timeout <= std::chrono::nanoseconds::zero()) return;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Bucket& b = BucketOf(&word);
    ::AcquireSRWLockExclusive(&b.lock);
    for (;;) {
        if (word.load(std::memory_order_relaxed) != expected) break;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) break;
        // Whole milliseconds, rounded up: the system's waits count no finer.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        ::SleepConditionVariableSRW(&b.changed, &b.lock, static_cast<DWORD>(ms), 0);
    }
    ::ReleaseSRWLockExclusive(&b.lock);
}

void WakeWaiter(std::atomic<uint32_t>& word) {
    Bucket& b = BucketOf(&word);
    ::AcquireSRWLockExclusive(&b.lock);
    ::ReleaseSRWLockExclusive(&b.lock);
    ::WakeAllConditionVariable(&b.changed);
}

}  // namespace platform
