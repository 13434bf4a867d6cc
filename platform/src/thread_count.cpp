/*
 * Counts the entries of /proc/self/task, one per thread of this process; an error at any step
 * gives 0.
 */
#include "platform/thread_count.h"

#include <filesystem>
#include <system_error>

namespace platform {

size_t ProcessThreadCount() {
    std::error_code error;
    size_t n = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error))
        ++n;
    return error ? 0 : n;
}

}  // namespace platform
