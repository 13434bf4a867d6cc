#pragma once
#include <mutex>

namespace platform {

// Mutual exclusion for short sections (the critical-section role).
class Lock {
  public:
    void Enter() { m_.lock(); }
    void Leave() { m_.unlock(); }
    bool TryEnter() { return m_.try_lock(); }

    // For std::lock_guard / std::unique_lock.
    void lock() { m_.lock(); }
    void unlock() { m_.unlock(); }
    bool try_lock() { return m_.try_lock(); }

  private:
    std::mutex m_;
};

using LockGuard = std::lock_guard<Lock>;

}  // namespace platform
