/*
 * Walks /proc/self/task, which holds one directory per thread, and builds an entry from three
 * files in each: comm, stat and status. A thread may end during the walk; its stat line then reads
 * as empty, and CpuSecondsOf makes 0 seconds of it.
 */
#include "platform/thread_stats.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

// Fields 14 and 15 of the thread's stat line (after the name in parentheses, which may hold
// spaces and parentheses itself).
double CpuSecondsOf(const std::string& statLine) {
    size_t close = statLine.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(statLine.substr(close + 1));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // The text after the last parenthesis begins with field 3, so counting starts there.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    const long ticks = sysconf(_SC_CLK_TCK);
    // Both fields count clock ticks: at 100 ticks a second, 250 + 50 ticks give 3.0 seconds.
    return ticks > 0 ? static_cast<double>(utime + stime) / static_cast<double>(ticks) : 0;
}

}  // namespace

std::vector<ThreadStats> ProcessThreadStats() {
    std::vector<ThreadStats> out;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error)) {
        ThreadStats t;
        t.id = std::strtoull(it->path().filename().c_str(), nullptr, 10);
        std::ifstream comm(it->path() / "comm");
        std::getline(comm, t.name);
        std::ifstream stat(it->path() / "stat");
        std::string statLine;
        std::getline(stat, statLine);
        t.cpuSeconds = CpuSecondsOf(statLine);
        std::ifstream status(it->path() / "status");
        for (std::string line; std::getline(status, line);) {
            // Searching backwards from position 0 tests the line's start alone, so the
            // nonvoluntary line does not match here.
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                t.waits = std::strtoull(line.c_str() + std::strlen("voluntary_ctxt_switches:"), nullptr, 10);
            else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                t.preemptions = std::strtoull(line.c_str() + std::strlen("nonvoluntary_ctxt_switches:"), nullptr, 10);
        }
        out.push_back(std::move(t));
    }
    return out;
}

}  // namespace platform
