/*
 * Splits and joins paths as plain text, taking both slash and backslash as separators. DirectoryOf
 * keeps the trailing separator: "a/b.txt" splits into "a/" and "b.txt".
 */
#include "platform/paths.h"

namespace platform {

namespace {
bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}
}  // namespace

std::string DirectoryOf(std::string_view path) {
    size_t pos = path.find_last_of("\\/");
    if (pos == std::string_view::npos) return {};
    return std::string(path.substr(0, pos + 1));
}

std::string FileNameOf(std::string_view path) {
    size_t pos = path.find_last_of("\\/");
    if (pos == std::string_view::npos) return std::string(path);
    return std::string(path.substr(pos + 1));
}

std::string PathJoin(std::string_view directory, std::string_view name) {
    // A name with a separator after its first character already carries a directory and is
    // returned unchanged.
    if (name.size() > 1 && name.substr(1).find_first_of("\\/") != std::string_view::npos)
        return std::string(name);
    std::string result(directory);
    if (!result.empty() && !IsSeparator(result.back())) result += kPathSeparator;
    result += name;
    return result;
}

}  // namespace platform
