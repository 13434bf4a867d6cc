#include "platform/event.h"

#include <algorithm>
#include <chrono>

#include "platform/stop_request.h"

namespace platform {

void AutoResetEvent::Set() {
    {
        std::lock_guard<std::mutex> g(m_);
        signalled_ = true;
    }
    cv_.notify_one();
}

void AutoResetEvent::Reset() {
    std::lock_guard<std::mutex> g(m_);
    signalled_ = false;
}

WaitResult AutoResetEvent::Wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> g(m_);
    if (!cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [this] { return signalled_; }))
        return WaitResult::TimedOut;
    signalled_ = false;
    return WaitResult::Signalled;
}

WaitResult AutoResetEvent::WaitOrStop(uint32_t timeoutMs) {
    // A stop request comes from a signal handler, which cannot notify a condition variable;
    // the wait therefore looks at the request between short slices.
    constexpr uint32_t kSliceMs = 20;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> g(m_);
    for (;;) {
        if (signalled_) {
            signalled_ = false;
            return WaitResult::Signalled;
        }
        if (StopRequested()) return WaitResult::Stopped;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return WaitResult::TimedOut;
        auto slice = std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                   std::chrono::milliseconds(kSliceMs));
        cv_.wait_for(g, slice, [this] { return signalled_; });
    }
}

}  // namespace platform
