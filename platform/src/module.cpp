#include "platform/module.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>

namespace platform {

namespace {
thread_local std::string t_lastError;

void Remember() {
    const char* e = ::dlerror();
    t_lastError = e ? e : "unknown error";
}

// A path names a file to load, not one for the loader to look for in the system's search path
// when it holds a slash. Such a file that is no regular one is refused before the loader opens
// it: the loader would wait for good on a pipe that nobody writes into, and read a device that
// never ends.
bool RefusedAsNoRegularFile(const std::string& path) {
    struct stat info {};
    if (path.find('/') == std::string::npos || ::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return false;
    t_lastError = path + ": not a regular file";
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return true;
}

}  // namespace

Module Module::Load(const std::string& path) {
    Module m;
    if (RefusedAsNoRegularFile(path)) return m;
    ::dlerror();
    m.handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m.handle_) Remember();
    return m;
}

void* Module::Symbol(const char* name) const {
    if (!handle_) return nullptr;
    ::dlerror();
    void* p = ::dlsym(handle_, name);
    if (!p) Remember();
    return p;
}

bool Module::Free() {
    if (!handle_) return true;
    ::dlerror();
    if (::dlclose(handle_) != 0) {
        Remember();
        return false;
    }
    // Reached after a successful dlclose; a failed one keeps the handle, so Free can be tried
    // again.
    handle_ = nullptr;
    return true;
}

std::string ModuleLastErrorText() {
    return t_lastError;
}

uint32_t LastSystemError() {
    return static_cast<uint32_t>(errno);
}

std::string ModulePathOf(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || !info.dli_fname) return {};
    return info.dli_fname;
}

}  // namespace platform
