/*
 * Measures processor time, user plus kernel, of this process and of its ended children. A
 * process's times are queried through its handle; those of children are added to one sum, which is
 * changed and read under the same lock.
 */
#include "platform/cpu_time.h"

#include <windows.h>

#include <mutex>

#include "child_times.h"

namespace platform {

namespace {

// Joins the two 32-bit halves into one count: 15000000 ticks give 1.5 s.
double Seconds(const FILETIME& t) {
    ULARGE_INTEGER ticks;
    ticks.LowPart = t.dwLowDateTime;
    ticks.HighPart = t.dwHighDateTime;
    return static_cast<double>(ticks.QuadPart) / 1e7;  // 100 ns units
}

// User and kernel time of a process, or a negative value.
double Used(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return -1;
    return Seconds(user) + Seconds(kernel);
}

std::mutex g_childrenLock;
double g_childrenSeconds = 0;

}  // namespace

namespace win32 {

void AddEndedChildTimes(HANDLE process) {
    double used = Used(process);
    // A failed query gives -1, which must not lower the sum.
    if (used < 0) return;
    std::lock_guard<std::mutex> g(g_childrenLock);
    g_childrenSeconds += used;
}

}  // namespace win32

double ProcessCpuSeconds() {
    return Used(::GetCurrentProcess());
}

double EndedChildrenCpuSeconds() {
    std::lock_guard<std::mutex> g(g_childrenLock);
    return g_childrenSeconds;
}

}  // namespace platform
