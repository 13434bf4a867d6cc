#pragma once
#include <string>
#include <string_view>

namespace platform {

// The separator that joins a directory and a name; both '\\' and '/' count as separators when a
// path is taken apart.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// Full path of the running executable (empty if it cannot be found).
std::string ExecutablePath();

// The path as a full one: a relative path joined to the current directory (the path itself
// when the current directory cannot be had). Names only; nothing needs to exist.
std::string AbsolutePath(const std::string& path);

// The text of a path up to and including its last '\' or '/'; empty when it has neither.
std::string DirectoryOf(std::string_view path);

// The text of a path after its last '\' or '/'; the whole path when it has neither.
std::string FileNameOf(std::string_view path);

// The name itself when it holds '\' or '/' anywhere after its first character; otherwise the
// directory, a separator unless the directory is empty or already ends in one, and the name.
std::string PathJoin(std::string_view directory, std::string_view name);

}  // namespace platform
