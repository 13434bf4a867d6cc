// ExtTIRM.dll's one export. The switch itself is ExtTirmIOCtl (ext/core); this side adds the
// dialog owner that runs the dialog on Qt.
#include "plugin/ext_entry.h"
#include "tirm_dlg_ctrl.h"

extern "C" __attribute__((visibility("default"))) int32_t VEXOExtIOCtl(uint32_t board, uint32_t code,
                                                                       void* in, uint32_t inSize, void* out,
                                                                       uint32_t outSize,
                                                                       uint32_t* realOutSize) {
    // The host sends CREATE on its main thread, before any board message.
    if (code == VEXOEXTDLLIOCTL_CREATE) tirm_ui::RegisterDialogOwner();
    return ExtTirmIOCtl(board, code, in, inSize, out, outSize, realOutSize);
}

static_assert(std::is_same_v<decltype(&VEXOExtIOCtl), PFN_VEXOExtIOCtl>);
