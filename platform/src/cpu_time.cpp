/*
 * Reports user plus system CPU seconds, from getrusage, for this process or for its ended and
 * waited-for children; -1 means the call failed.
 */
#include "platform/cpu_time.h"

#include <sys/resource.h>

namespace platform {

namespace {

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double Used(int who) {
    rusage usage{};
    if (getrusage(who, &usage) != 0) return -1;
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

}  // namespace

double ProcessCpuSeconds() {
    return Used(RUSAGE_SELF);
}

double EndedChildrenCpuSeconds() {
    return Used(RUSAGE_CHILDREN);
}

}  // namespace platform
