#include "platform/atomic_wait.h"

#include <windows.h>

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

void WakeWaiter(std::atomic<uint32_t>& word) {
    Bucket& b = BucketOf(&word);
    ::AcquireSRWLockExclusive(&b.lock);
    ::ReleaseSRWLockExclusive(&b.lock);
    ::WakeAllConditionVariable(&b.changed);
}

}  // namespace platform
