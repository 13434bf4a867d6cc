#include "platform/dir_search.h"

#include <dirent.h>
#include <fnmatch.h>

#include <algorithm>

namespace platform {

std::vector<std::string> FindFiles(const std::string& pattern) {
    std::vector<std::string> names;
    size_t pos = pattern.find_last_of('/');
    std::string dir = pos == std::string::npos ? "." : pattern.substr(0, pos);
    if (dir.empty()) dir = "/";
    std::string mask = pos == std::string::npos ? pattern : pattern.substr(pos + 1);
    DIR* d = ::opendir(dir.c_str());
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
