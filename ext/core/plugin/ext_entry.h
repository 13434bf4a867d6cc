#pragma once
// The plug-in's entry point without the plug-in: the switch of VEXOExtIOCtl over the module-wide
// state (the host's services, the name, the settings path and the one dialog owner). ExtTIRM.dll
// exports VEXOExtIOCtl and forwards every call to ExtTirmIOCtl; the tests call it directly.
//
// The dialog owner (the role of CTIRMDlgCtrl) lives with the screen: it runs the dialog thread,
// creates the CTIRMDlg there and ends it again. The screen side registers a factory for it
// before the host's first CREATE; without one, CREATE fails with 3.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/ext_ioctl.h"

// Answer of VEXOEXTDLLIOCTL_GET_VERSION; the host shows it as 1.0.09.7010.
constexpr uint32_t kExtTirmVersion = 0x10097010;

// The one dialog owner of CREATE to DESTROY.
//   - Construction (in the factory) starts the dialog thread and returns once the dialog is
//     shown or its creation failed.
//   - Destruction is DESTROY: it asks the dialog to close (WM_CLOSEDLG, CTIRMDlg::OnCloseDlg on
//     the dialog thread), waits until that has been handled and the thread is done with the
//     dialog, and frees it.
// The host calls CREATE and DESTROY on its main thread and never destroys the owner while an
// ONMESSAGE call is in progress.
class DialogOwner {
  public:
    virtual ~DialogOwner() = default;
    // ONMESSAGE on the host's callback thread: CTIRMDlg::PostBoardMessage when there is a dialog;
    // without one it sets *claimed to 0 and returns 5 (an owner may answer 0 after its first 5,
    // so that the host logs the missing dialog once). claimed may be null. Never blocks.
    virtual int32_t PostBoardMessage(const uint8_t* message, uint32_t length, uint32_t* claimed) = 0;
};

// Builds the owner for CREATE with the host's pAppIOCtl (may be null). Returns null when the
// owner could not be created (it has logged its FATAL line); CREATE then returns 3.
using DialogOwnerFactory = std::function<std::unique_ptr<DialogOwner>(PFN_AppIOCtl pAppIOCtl)>;

// Registers the factory (an empty one removes it). Call it on the host's main thread, outside
// any CREATE or DESTROY.
void SetDialogOwnerFactory(DialogOwnerFactory factory);

// VEXOExtIOCtl: the seven arguments of the host's control functions. Results: 0 success,
// 1 bad arguments, 3 resource failure, 4 wrong state, 5 the dialog or its queue is missing.
int32_t ExtTirmIOCtl(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                     uint32_t* realOutSize);

// Whether an owner exists (between a successful CREATE and DESTROY).
bool ExtTirmCreated();

// The settings file of a module at modulePath: the file name's extension (its last '.' and
// what follows) replaced by ".ini", or ".ini" appended when the name has none. A '.' in a
// directory name is left alone; both '/' and '\' separate directories.
std::string IniPathForModule(std::string_view modulePath);

// The plug-in's settings file, section "Options". Until it is set, it is derived once from the
// path of the module that holds this code (ExtTIRM.dll: ExtTIRM.ini beside it).
const std::string& ExtIniPath();
void SetExtIniPath(std::string path);
