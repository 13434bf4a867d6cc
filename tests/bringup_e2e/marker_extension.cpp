// An extension that only says, through the host's own log, when it is created, destroyed and
// unloaded: the unload line reaches the log files only when the host frees the extension in
// its teardown, before it closes them.
#include <cstdint>

#include "common/ext_ioctl.h"

namespace {

PFN_LogPrintf g_logPrintf = nullptr;

void Say(const char* text) {
    if (g_logPrintf) g_logPrintf(3, __LINE__, "marker", "%s\n", text);
}

struct UnloadMark {
    ~UnloadMark() { Say("marker extension unloaded"); }
} g_unloadMark;

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t VEXOExtIOCtl(uint32_t, uint32_t code, void* in,
                                                                       uint32_t, void* out, uint32_t outSize,
                                                                       uint32_t* realOutSize) {
    switch (code) {
        case VEXOEXTDLLIOCTL_SET_LOGPRINTF:
            g_logPrintf = reinterpret_cast<PFN_LogPrintf>(in);
            return 0;
        case VEXOEXTDLLIOCTL_CREATE:
            Say("marker extension created");
            return 0;
        case VEXOEXTDLLIOCTL_DESTROY:
            Say("marker extension destroyed");
            return 0;
        case VEXOEXTDLLIOCTL_GET_VERSION:
            if (out && outSize >= 4) {
                *static_cast<uint32_t*>(out) = 0x10000001;
                if (realOutSize) *realOutSize = 4;
            }
            return 0;
        default:
            return 0;  // offers stay unclaimed, notifications are ignored
    }
}
