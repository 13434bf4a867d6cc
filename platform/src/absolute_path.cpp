/*
 * A path starting with '/' returns unchanged; an empty one counts as ".", so in /work it becomes
 * /work/.
 */
#include <limits.h>
#include <unistd.h>

#include "platform/paths.h"

namespace platform {

std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char buf[PATH_MAX + 1];
    if (!::getcwd(buf, sizeof buf)) return path;
    return PathJoin(buf, path.empty() ? std::string_view(".") : std::string_view(path));
}

}  // namespace platform
