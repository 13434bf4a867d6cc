/*
 * Millisecond counts from the monotonic clock, which setting the wall clock does not move, and a
 * sleep in the same unit.
 */
#include "platform/tick.h"

#include <time.h>

#include <cerrno>

namespace platform {

uint32_t TickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // Keeps the low 32 bits: after 4294967295 ms, about 49.7 days, the count wraps to 0.
    return static_cast<uint32_t>(ms);
}

uint32_t CoarseTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void SleepMs(uint32_t ms) {
    // 1500 ms becomes 1 s and 500000000 ns, as tv_nsec must stay below one second.
    timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    timespec rem{};
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

}  // namespace platform
