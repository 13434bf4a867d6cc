#include "tirm_dlg_ctrl.h"

#include <mutex>

#include "dialog_session.h"
#include "ext_log.h"
#include "tirm_dialog.h"
#include "ui_thread.h"

namespace tirm_win32 {

namespace {

constexpr int kLineNoThread = 19;
constexpr const char* kNoThread =
    "CTIRMDlgCtrl::CTIRMDlgCtrl()-->(_beginthreadex return INVALID_HANDLE_VALUE)";
constexpr int kLineStarted = 31;

}  // namespace

std::unique_ptr<CTIRMDlgCtrl> CTIRMDlgCtrl::Create(PFN_AppIOCtl pAppIOCtl) {
    std::unique_ptr<CTIRMDlgCtrl> owner(new CTIRMDlgCtrl(pAppIOCtl));
    if (!owner->Start()) return nullptr;
    return owner;
}

bool CTIRMDlgCtrl::Start() {
    auto session = std::make_shared<DialogSession>(pAppIOCtl, ExtIniPath());
    if (!UiThread::Instance().Post([session] { session->Run(); })) {
        ExtLogString(EXT_LOG_FATAL, kLineNoThread, kDlgCtrlFile, kNoThread);
        return false;
    }
    session_ = std::move(session);
    pTIRMDlg = session_->WaitUntilStarted();
    ExtLogString(EXT_LOG_INFO, kLineStarted, kDlgCtrlFile, "DlgThread started OK");
    return true;
}

CTIRMDlgCtrl::~CTIRMDlgCtrl() {
    if (session_) session_->CloseAndWait();
    // At the process's exit the system has ended the dialog thread already.
    if (!UiThread::Instance().Alive()) moduleHold_.Abandon();
}

int32_t CTIRMDlgCtrl::PostBoardMessage(const uint8_t* message, uint32_t length, uint32_t* claimed) {
    if (pTIRMDlg) return pTIRMDlg->PostBoardMessage(message, length, claimed);
    if (claimed) *claimed = 0;
    return missingDialogReported_.exchange(true) ? 0 : 5;
}

void RegisterDialogOwner() {
    static std::once_flag once;
    std::call_once(once, [] {
        SetDialogOwnerFactory([](PFN_AppIOCtl pAppIOCtl) -> std::unique_ptr<DialogOwner> {
            return CTIRMDlgCtrl::Create(pAppIOCtl);
        });
    });
}

}  // namespace tirm_win32
