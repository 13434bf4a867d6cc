// A shared object in the extension directory that lacks the entry point: its only export has
// a name that differs from "VEXOExtIOCtl" in letter case. It records its loading and unloading
// in <VEXO_PROBE_DIR>/no_export.rec, so a test can see that the host freed it again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "probe.h"

namespace {

void RecordEvent(const char* what) {
    const char* dir = std::getenv("VEXO_PROBE_DIR");
    if (!dir) return;
    std::FILE* f = std::fopen((std::string(dir) + "/no_export.rec").c_str(), "ab");
    if (!f) return;
    std::fprintf(f, "%s\n", what);
    std::fclose(f);
}

struct LoadWitness {
    LoadWitness() { RecordEvent("loaded"); }
    ~LoadWitness() { RecordEvent("unloaded"); }
} g_witness;

}  // namespace

PROBE_EXPORT int32_t VEXOExtIoctl(uint32_t, uint32_t, void*, uint32_t, void*, uint32_t, uint32_t*) {
    RecordEvent("called");
    return 0;
}
