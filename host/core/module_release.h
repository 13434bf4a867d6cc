#pragma once
// Unloading a module the host loaded (the library or an extension).
#include "platform/module.h"

// Frees the module; a refusal is reported with its handle and the system error, and the module
// stays loaded. True when it was freed (or was not loaded).
bool FreeModuleReported(platform::Module& module);
