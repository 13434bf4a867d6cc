#pragma once
// Waiting for a 32-bit atomic word to change, for locks and flags built on one word (the role of
// a futex). std::atomic's own wait and notify_one lose wake-ups where the C++ library builds them
// on shared condition variables (MinGW's): a notify may wake the waiter of another word.
#include <atomic>
#include <cstdint>

namespace platform {

// Blocks while the word holds expected; may also return when it still does.
void WaitWhileEqual(const std::atomic<uint32_t>& word, uint32_t expected);
// Wakes at least one thread that waits on the word (all of them where the system cannot pick one).
void WakeWaiter(std::atomic<uint32_t>& word);

}  // namespace platform
