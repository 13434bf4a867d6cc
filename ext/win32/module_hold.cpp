#include "module_hold.h"

#include "win32_headers.h"

namespace tirm_win32 {

namespace {
// An address inside this module.
const char g_anchor = 0;
}  // namespace

ModuleHold::ModuleHold() {
    HMODULE module = nullptr;
    if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                             reinterpret_cast<LPCWSTR>(&g_anchor),
                             &module))
        module_ = module;
}

// The host still holds its own reference while it calls in (DESTROY), so this never unloads the
// library under the caller.
ModuleHold::~ModuleHold() {
    if (module_) ::FreeLibrary(static_cast<HMODULE>(module_));
}

}  // namespace tirm_win32
