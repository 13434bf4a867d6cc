/*
 * Wraps the dynamic loader. Load, Symbol and Free empty dlerror's state before their call, and a
 * failure copies its text into a thread-local string, so the text has to be fetched on the thread
 * that failed.
 */
#include "platform/module.h"

#include <dlfcn.h>

#include <cerrno>

namespace platform {

namespace {
thread_local std::string t_lastError;

void Remember() {
    const char* e = ::dlerror();
    t_lastError = e ? e : "unknown error";
}
}  // namespace

Module Module::Load(const std::string& path) {
    Module m;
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
