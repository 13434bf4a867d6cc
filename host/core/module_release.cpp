/*
 * Frees a loaded module; the handle is read before the attempt and the system error right after
 * it, before logging can change either.
 */
#include "core/module_release.h"

#include <cinttypes>

#include "log/log_api.h"

bool FreeModuleReported(platform::Module& module) {
    if (!module.IsLoaded()) return true;
    void* handle = module.Handle();
    if (module.Free()) return true;
    uint32_t e = platform::LastSystemError();
    HOST_LOG(LOG_ERROR, "FreeLibrary(0x%08" PRIXPTR ") return 0 (GetLastError()=%u (0x%08X))",
             reinterpret_cast<uintptr_t>(handle), e, e);
    return false;
}
