#include "platform/module.h"

#include <windows.h>

#include "wide_text.h"

namespace platform {

namespace {

thread_local std::string t_lastError;

// The code stays the thread's last error for LastSystemError(), whatever looking up its text did.
void Remember(DWORD code) {
    t_lastError = win32::ErrorText(code);
    ::SetLastError(code);
}

// A module is only ever taken from a full path, never from the system's search path: a relative
// name would otherwise also be looked for in the system directories and on PATH.
std::wstring FullPath(const std::string& path) {
    std::wstring wide = win32::Widen(path);
    DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) return wide;
    std::wstring full(length, L'\0');
    length = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    full.resize(length);
    return full;
}

// A file that is no regular one (a directory, a device, a pipe) is refused before the loader
// opens it, as every reader of files does: the loader would read a device or wait on a pipe.
bool RefusedAsNoRegularFile(const std::wstring& full) {
    HANDLE file = ::CreateFileW(full.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;  // the loader says why it cannot have it
    BY_HANDLE_FILE_INFORMATION info{};
    const bool disk = ::GetFileType(file) == FILE_TYPE_DISK;
    const bool directory = ::GetFileInformationByHandle(file, &info) &&
                           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    ::CloseHandle(file);
    if (disk && !directory) return false;
    Remember(directory ? ERROR_DIRECTORY : ERROR_BAD_FILE_TYPE);
    return true;
}

}  // namespace

Module Module::Load(const std::string& path) {
    Module m;
    if (path.empty()) {
        Remember(ERROR_INVALID_PARAMETER);
        return m;
    }
    // The libraries that the module needs come from its own directory first; a file that is no
    // module gives an error code, never a message box.
    const std::wstring full = FullPath(path);
    if (RefusedAsNoRegularFile(full)) return m;
    DWORD previousMode = 0;
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    m.handle_ = ::LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    DWORD code = ::GetLastError();
    ::SetThreadErrorMode(previousMode, nullptr);
    if (!m.handle_) Remember(code);
    return m;
}

void* Module::Symbol(const char* name) const {
    if (!handle_) return nullptr;
    FARPROC address = ::GetProcAddress(static_cast<HMODULE>(handle_), name);
    if (!address) Remember(::GetLastError());
    return reinterpret_cast<void*>(address);
}

bool Module::Free() {
    if (!handle_) return true;
    if (!::FreeLibrary(static_cast<HMODULE>(handle_))) {
        Remember(::GetLastError());
        return false;
    }
    handle_ = nullptr;
    return true;
}

std::string ModuleLastErrorText() {
    return t_lastError;
}

uint32_t LastSystemError() {
    return ::GetLastError();
}

std::string ModulePathOf(const void* address) {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module))
        return {};
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return win32::Narrow(path);
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace platform
