#pragma once
#include <string>
#include <vector>

namespace platform {

// Names (without directory) of the directory entries that match a search pattern such as
// "dir/sub/*.dll": the part after the last '/' (or '\', on Windows) is a wildcard pattern ('*', '?'), matched
// without regard to letter case. Entries come sorted by name so that every run sees the same
// order; "." and ".." are never returned. A missing directory yields nothing.
std::vector<std::string> FindFiles(const std::string& pattern);

}  // namespace platform
