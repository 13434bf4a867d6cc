#pragma once
// A tick counter the log tests set by hand.
#include <atomic>
#include <cstdint>

#include "log/log_sinks.h"

namespace logtest {

inline std::atomic<uint32_t> g_fakeTick{0};
inline uint32_t FakeTick() {
    return g_fakeTick.load();
}

// Fake clock in place for the lifetime of the object; the console writes into `console`.
struct FakeClock {
    explicit FakeClock(uint32_t start = 1000) {
        g_fakeTick = start;
        LogSetTickSource(&FakeTick);
    }
    ~FakeClock() { LogSetTickSource(nullptr); }
    void Advance(uint32_t ms) { g_fakeTick += ms; }
};

}  // namespace logtest
