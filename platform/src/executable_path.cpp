/*
 * Resolves the running program's path through the /proc/self/exe link; empty when that fails.
 */
#include <limits.h>
#include <unistd.h>

#include "platform/paths.h"

namespace platform {

std::string ExecutablePath() {
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

}  // namespace platform
