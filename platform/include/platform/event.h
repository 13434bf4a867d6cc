#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

enum class WaitResult { Signalled, TimedOut, Stopped };

// Auto-reset event: Set() releases one waiter (or the next one to wait); a released wait resets it.
class AutoResetEvent {
  public:
    AutoResetEvent() = default;
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Set();
    void Reset();
    // Waits up to timeoutMs; Signalled or TimedOut.
    WaitResult Wait(uint32_t timeoutMs);
    // As Wait, but also returns Stopped as soon as a stop was requested (see stop_request.h).
    WaitResult WaitOrStop(uint32_t timeoutMs);

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

}  // namespace platform
