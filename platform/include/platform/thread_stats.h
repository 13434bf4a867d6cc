#pragma once
// What each thread of the calling process has cost so far: its name, processor time, and how
// often it gave up the processor (waits) or was made to (preemptions). For the benchmarks that
// break a process's CPU down by thread.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ThreadStats {
    uint64_t id = 0;
    std::string name;
    double cpuSeconds = 0;      // user and system
    uint64_t waits = 0;         // voluntary context switches: the thread slept
    uint64_t preemptions = 0;   // involuntary ones
};

// Empty where the system does not tell.
std::vector<ThreadStats> ProcessThreadStats();

}  // namespace platform
