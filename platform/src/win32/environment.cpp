#include "platform/environment.h"

#include <windows.h>

#include <cstdlib>

#include "wide_text.h"

namespace platform {

using win32::Narrow;
using win32::Widen;

std::optional<std::string> GetEnv(const std::string& name) {
    std::wstring wideName = Widen(name);
    std::wstring value(256, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        DWORD length =
            ::GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            return Narrow(value);
        }
        value.resize(length);  // the size it needs, terminator included
    }
}

// The C library keeps its own copy of the environment: both are changed, so that getenv() in
// this process (and in the libraries it loads) sees the same as the system.
bool SetEnv(const std::string& name, const std::string& value) {
    if (name.empty() || name.find('=') != std::string::npos) return false;
    std::wstring wideName = Widen(name), wideValue = Widen(value);
    if (!::SetEnvironmentVariableW(wideName.c_str(), wideValue.c_str())) return false;
    _wputenv_s(wideName.c_str(), wideValue.c_str());
    return true;
}

bool UnsetEnv(const std::string& name) {
    if (name.empty() || name.find('=') != std::string::npos) return false;
    std::wstring wideName = Widen(name);
    if (!::SetEnvironmentVariableW(wideName.c_str(), nullptr) && ::GetLastError() != ERROR_ENVVAR_NOT_FOUND)
        return false;
    _wputenv_s(wideName.c_str(), L"");
    return true;
}

}  // namespace platform
