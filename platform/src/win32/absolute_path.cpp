/*
 * Makes a path absolute against the current directory, which an empty path stands for; if the
 * system call fails, the path comes back as given.
 */
#include <windows.h>

#include "platform/paths.h"
#include "wide_text.h"

namespace platform {

std::string AbsolutePath(const std::string& path) {
    const std::wstring wide = win32::Widen(path.empty() ? std::string(".") : path);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return path;
        // On success the length leaves out the terminator, so it stays below the buffer's size.
        if (length < full.size()) {
            full.resize(length);
            return win32::Narrow(full);
        }
        full.resize(length);  // too small: the length asked for includes the terminating zero
    }
}

}  // namespace platform
