#include "platform/time_slice.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

namespace {

// The scheduler's attributes of a thread (the system's own layout, which the C library does not
// declare); sched_runtime is the slice asked for a thread of the normal policy.
struct SchedAttr {
    uint32_t size;
    uint32_t sched_policy;
    uint64_t sched_flags;
    int32_t sched_nice;
    uint32_t sched_priority;
    uint64_t sched_runtime;
    uint64_t sched_deadline;
    uint64_t sched_period;
};

// The shortest slice the system grants: well above a round trip of the request path.
constexpr uint64_t kShortSliceNs = 100'000;

thread_local bool t_asked = false;

}  // namespace

void PreferShortTimeSlices() {
    if (t_asked) return;
    t_asked = true;
#if defined(__linux__) && defined(SYS_sched_setattr)
    SchedAttr attr{};
    attr.size = sizeof attr;
    if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0) return;
    // Only a thread of the normal policy: a real-time or batch thread keeps what it was given.
    if (attr.sched_policy != SCHED_OTHER) return;
    attr.size = sizeof attr;
    attr.sched_flags = 0;
    attr.sched_runtime = kShortSliceNs;
    syscall(SYS_sched_setattr, 0, &attr, 0);
#endif
}

}  // namespace platform
