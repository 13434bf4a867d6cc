#pragma once
#include <cstdint>

namespace platform {

// Milliseconds from an arbitrary origin; monotonic, wraps around after 2^32 ms.
uint32_t TickCount();

// The same milliseconds from a cheaper source that advances in steps of a few milliseconds
// (the scheduler tick). For time stamps taken at high rates; not for measuring short
// intervals.
uint32_t CoarseTickCount();

// Suspends the calling thread for at least the given number of milliseconds.
void SleepMs(uint32_t ms);

}  // namespace platform
