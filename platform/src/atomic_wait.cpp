#include "platform/atomic_wait.h"

namespace platform {

// The C++ library waits on the word itself here (futex).
void WaitWhileEqual(const std::atomic<uint32_t>& word, uint32_t expected) {
    word.wait(expected, std::memory_order_relaxed);
}

void WakeWaiter(std::atomic<uint32_t>& word) {
    word.notify_one();
}

}  // namespace platform
