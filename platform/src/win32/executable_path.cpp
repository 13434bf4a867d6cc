/*
 * Asks Windows for this program's own path, doubling the buffer until it fits; empty on failure.
 */
#include <windows.h>

#include "platform/paths.h"
#include "wide_text.h"

namespace platform {

std::string ExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A cut-off path returns the full buffer size, so only a smaller length proves it whole.
        if (length < path.size()) {
            path.resize(length);
            return win32::Narrow(path);
        }
        path.resize(path.size() * 2);  // cut off: try again with more room
    }
}

}  // namespace platform
