/*
 * Keeps two facts for each thread: how many CPUs it may run on, and until when they count as
 * contended. The state is thread_local and needs no lock; callers pass in the current time.
 */
#include "platform/spin_wait.h"

#include <algorithm>
#include <thread>

#include "platform/thread_affinity.h"

namespace platform {

namespace {

constexpr std::chrono::milliseconds kCpuLookupAge{10};

size_t LookUpCpus() {
    size_t cpus = ThreadCpus().size();
    // hardware_concurrency may also return 0, and MayUseSeveralCpus then answers false.
    if (cpus == 0) cpus = std::thread::hardware_concurrency();
    return cpus;
}

struct CpuLookup {
    bool known = false;
    size_t cpus = 0;
    std::chrono::steady_clock::time_point at;
};
thread_local CpuLookup t_lookup;

// Until when the thread's CPUs count as shared with busy threads (none: the epoch), and the
// length of that period.
thread_local std::chrono::steady_clock::time_point t_contendedUntil{};
thread_local std::chrono::steady_clock::duration t_contendedFor = kContendedAtFirst;

}  // namespace

bool MayUseSeveralCpus() {
    if (!t_lookup.known) RefreshSeveralCpus(std::chrono::steady_clock::now());
    return t_lookup.cpus > 1;
}

void RefreshSeveralCpus(std::chrono::steady_clock::time_point now) {
    // A count up to kCpuLookupAge old is reused, which limits how often the lookup runs.
    if (t_lookup.known && now - t_lookup.at <= kCpuLookupAge) return;
    t_lookup.cpus = LookUpCpus();
    t_lookup.at = now;
    t_lookup.known = true;
}

bool CpusContended(std::chrono::steady_clock::time_point now) {
    return now < t_contendedUntil;
}

void NoteCpusContended(std::chrono::steady_clock::time_point now) {
    RefreshSeveralCpus(now);
    if (t_lookup.cpus >= kScarceCpus) return;
    if (now < t_contendedUntil) return;  // a finding within the period changes nothing
    // A finding that comes sooner after the last period than that period was long doubles it, up
    // to kContendedAtMost. After a 4 ms period, one 3 ms later asks for 8 ms, while one 5 ms later
    // starts again at kContendedAtFirst.
    const bool tryFailed = t_contendedUntil != std::chrono::steady_clock::time_point{} &&
                           now - t_contendedUntil < t_contendedFor;
    t_contendedFor = tryFailed ? std::min<std::chrono::steady_clock::duration>(2 * t_contendedFor, kContendedAtMost)
                               : std::chrono::steady_clock::duration(kContendedAtFirst);
    t_contendedUntil = now + t_contendedFor;
}

}  // namespace platform
