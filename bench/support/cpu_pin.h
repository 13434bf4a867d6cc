#pragma once
// Binding the calling thread to CPUs for the pinned rows of a benchmark.
#include <cstddef>
#include <vector>

#include "platform/thread_affinity.h"

// Runs the calling thread on one CPU (the last it may use) while the object lives; unpinned, it
// leaves the thread alone.
class CpuPin {
  public:
    explicit CpuPin(bool pin) {
        if (!pin) return;
        saved_ = platform::ThreadCpus();
        if (!saved_.empty()) platform::SetThreadCpus({saved_.back()});
    }
    ~CpuPin() {
        if (!saved_.empty()) platform::SetThreadCpus(saved_);
    }
    CpuPin(const CpuPin&) = delete;
    CpuPin& operator=(const CpuPin&) = delete;

  private:
    std::vector<int> saved_;
};

// Pins the calling thread for the life of the object and gives its mask back at the end.
class Pinning {
  public:
    Pinning() : saved_(platform::ThreadCpus()) {}
    ~Pinning() {
        if (!saved_.empty()) platform::SetThreadCpus(saved_);
    }
    Pinning(const Pinning&) = delete;
    Pinning& operator=(const Pinning&) = delete;

    // The n-th CPU the thread may use, counted from the last (the first ones tend to serve the
    // system's interrupts), or -1.
    int Cpu(size_t n) const { return n < saved_.size() ? saved_[saved_.size() - 1 - n] : -1; }
    bool To(const std::vector<int>& cpus) {
        for (int cpu : cpus)
            if (cpu < 0) return false;
        return !cpus.empty() && platform::SetThreadCpus(cpus);
    }
    bool To(int cpu) { return To(std::vector<int>{cpu}); }

  private:
    std::vector<int> saved_;
};
