/*
 * Reads and sets the processors the calling thread may run on, as lists of indexes; the pid 0
 * given to the scheduler calls means that thread.
 */
#include "platform/thread_affinity.h"

#include <sched.h>

namespace platform {

std::vector<int> ThreadCpus() {
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

bool SetThreadCpus(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) {
        // One index out of range refuses the whole list before the affinity is touched.
        if (cpu < 0 || cpu >= CPU_SETSIZE) return false;
        CPU_SET(cpu, &set);
    }
    return !cpus.empty() && sched_setaffinity(0, sizeof set, &set) == 0;
}

}  // namespace platform
