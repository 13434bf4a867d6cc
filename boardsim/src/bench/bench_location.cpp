/*
 * Finds the bench file from the environment or from the module that holds VEXOIOCtl; a variable
 * that is set but empty counts as unset.
 */
#include "bench/bench_location.h"

#include "common/vexo_ioctl.h"
#include "platform/environment.h"
#include "platform/module.h"

namespace boardsim {

std::string WithIniExtension(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: "a.b/VEXO" becomes "a.b/VEXO.ini".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".ini";
    return path.substr(0, dot) + ".ini";
}

BenchLocation LocateBench() {
    if (auto named = platform::GetEnv("VEXOSIM_CONFIG"); named && !named->empty()) return {*named, true};
    return {WithIniExtension(platform::ModulePathOf(reinterpret_cast<const void*>(&VEXOIOCtl))), false};
}

}  // namespace boardsim
