#pragma once
#include <cstdint>

namespace platform {

// Milliseconds from an arbitrary origin; monotonic, wraps around after 2^32 ms.
uint32_t TickCount();

// Suspends the calling thread for at least the given number of milliseconds.
void SleepMs(uint32_t ms);

}  // namespace platform
