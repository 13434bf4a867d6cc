#pragma once
// Runs the calling thread on one CPU (the last it may use) while the object lives, for the
// pinned rows of a benchmark; unpinned, it leaves the thread alone.
#include <vector>

#include "platform/thread_affinity.h"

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
