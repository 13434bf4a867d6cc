#pragma once
// Waiting for a 32-bit atomic word to change, for locks, flags and events built on one word (the
// role of a futex). std::atomic's own wait and notify_one lose wake-ups where the C++ library builds
// them on shared condition variables (MinGW's): a notify may wake the waiter of another word. On
// Linux the word is the futex itself: a wait and a wake-up are one system call each, with no lock
// and no condition variable around them.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {

// Blocks while the word holds expected; may also return when it still does.
void WaitWhileEqual(const std::atomic<uint32_t>& word, uint32_t expected);
// As WaitWhileEqual, for at most timeout (none: returns at once).
void WaitWhileEqualFor(const std::atomic<uint32_t>& word, uint32_t expected, std::chrono::nanoseconds timeout);
// Wakes at least one thread that waits on the word (all of them where the system cannot pick one).
void WakeWaiter(std::atomic<uint32_t>& word);

}  // namespace platform
