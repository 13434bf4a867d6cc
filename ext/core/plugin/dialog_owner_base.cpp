#include "plugin/dialog_owner_base.h"

#include "plugin/ext_log.h"
#include "dialog/tirm_dialog.h"

namespace tirm {

namespace {

constexpr int kLineNoThread = 19;
constexpr const char* kNoThread =
    "CTIRMDlgCtrl::CTIRMDlgCtrl()-->(_beginthreadex return INVALID_HANDLE_VALUE)";
constexpr int kLineStarted = 31;

}  // namespace

void DialogOwnerBase::ReportNoThread() {
    ExtLogString(EXT_LOG_FATAL, kLineNoThread, kDlgCtrlFile, kNoThread);
}

void DialogOwnerBase::TakeDialog(CTIRMDlg* dialog) {
    pTIRMDlg = dialog;
    ExtLogString(EXT_LOG_INFO, kLineStarted, kDlgCtrlFile, "DlgThread started OK");
}

int32_t DialogOwnerBase::PostBoardMessage(const uint8_t* message, uint32_t length, uint32_t* claimed) {
    if (pTIRMDlg) return pTIRMDlg->PostBoardMessage(message, length, claimed);
    if (claimed) *claimed = 0;
    return missingDialogReported_.exchange(true) ? 0 : 5;
}

}  // namespace tirm
