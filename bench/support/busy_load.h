#pragma once
// Threads that keep CPUs busy for the life of the object, one on each CPU given: a busy
// machine, where the CPUs of the process are shared with others that never wait.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/thread_affinity.h"

class BusyLoad {
  public:
    explicit BusyLoad(const std::vector<int>& cpus) {
        for (int cpu : cpus)
            threads_.emplace_back([this, cpu] {
                platform::SetThreadCpus({cpu});
                uint64_t n = 0;
                while (!stop_.load(std::memory_order_relaxed)) sink_.store(++n, std::memory_order_relaxed);
            });
    }
    ~BusyLoad() {
        stop_ = true;
        for (auto& t : threads_) t.join();
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> sink_{0};
    std::vector<std::thread> threads_;
};
