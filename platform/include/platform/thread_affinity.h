#pragma once
// The CPUs a thread may run on. Threads started afterwards inherit the mask of the thread that
// starts them, so a thread can place the threads it starts (also those inside a library).
#include <vector>

namespace platform {

// The CPUs the calling thread may run on, in ascending order (empty when the system won't say).
std::vector<int> ThreadCpus();
// Restricts the calling thread to these CPUs; false when the system refused.
bool SetThreadCpus(const std::vector<int>& cpus);

}  // namespace platform
