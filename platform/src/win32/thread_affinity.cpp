#include "platform/thread_affinity.h"

#include <windows.h>

namespace platform {

namespace {
constexpr int kMaskBits = static_cast<int>(sizeof(DWORD_PTR) * 8);
}

// The system tells a thread's mask only in exchange for a new one: the thread is given its
// process's mask for a moment and then its own back.
std::vector<int> ThreadCpus() {
    std::vector<int> cpus;
    DWORD_PTR processMask = 0, systemMask = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &processMask, &systemMask)) return cpus;
    HANDLE thread = ::GetCurrentThread();
    DWORD_PTR threadMask = ::SetThreadAffinityMask(thread, processMask);
    if (threadMask == 0) return cpus;
    ::SetThreadAffinityMask(thread, threadMask);
    for (int cpu = 0; cpu < kMaskBits; ++cpu)
        if (threadMask & (static_cast<DWORD_PTR>(1) << cpu)) cpus.push_back(cpu);
    return cpus;
}

bool SetThreadCpus(const std::vector<int>& cpus) {
    DWORD_PTR mask = 0;
    for (int cpu : cpus) {
        if (cpu < 0 || cpu >= kMaskBits) return false;
        mask |= static_cast<DWORD_PTR>(1) << cpu;
    }
    return mask != 0 && ::SetThreadAffinityMask(::GetCurrentThread(), mask) != 0;
}

}  // namespace platform
