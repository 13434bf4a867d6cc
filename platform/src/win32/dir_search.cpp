#include "platform/dir_search.h"

#include <windows.h>

#include <algorithm>

#include "wide_text.h"

namespace platform {

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// '*' and '?' against a name, ASCII letters without regard to case, as on Linux. The system's own
// matching is not used: it also matches a file's short 8.3 name ("*.dll" would take "x.dllx").
bool Matches(std::string_view mask, std::string_view name) {
    size_t m = 0, n = 0, starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || LowerAscii(mask[m]) == LowerAscii(name[n]))) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

}  // namespace

std::vector<std::string> FindFiles(const std::string& pattern) {
    std::vector<std::string> names;
    size_t pos = pattern.find_last_of("\\/");
    std::string dir = ".";
    std::string mask = pattern;
    if (pos != std::string::npos) {
        dir.assign(pattern, 0, pos + 1);  // with its separator, so that "C:\" stays the root
        mask.assign(pattern, pos + 1, std::string::npos);
    }
    std::wstring search = win32::Widen(dir);
    if (search.back() != L'\\' && search.back() != L'/') search += L'\\';
    search += L'*';
    WIN32_FIND_DATAW entry{};
    HANDLE find =
        ::FindFirstFileExW(search.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = win32::Narrow(entry.cFileName);
        if (name == "." || name == "..") continue;
        if (Matches(mask, name)) names.push_back(std::move(name));
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace platform
