/*
 * Lists the names in one directory that match a wildcard mask, ignoring case, sorted by byte value
 * and without their directory.
 */
#include "platform/dir_search.h"

#include <dirent.h>
#include <fnmatch.h>

#include <algorithm>

namespace platform {

std::vector<std::string> FindFiles(const std::string& pattern) {
    std::vector<std::string> names;
    size_t pos = pattern.find_last_of('/');
    std::string dir(1, '.');
    std::string mask = pattern;
    if (pos != std::string::npos) {
        dir.assign(pattern, 0, pos);
        mask.assign(pattern, pos + 1, std::string::npos);
        if (dir.empty()) dir.assign(1, '/');  // a pattern in the root directory
    }
    DIR* d = ::opendir(dir.c_str());
    // An unreadable directory looks like one without matches.
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0) names.push_back(std::move(name));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace platform
