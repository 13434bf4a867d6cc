/*
 * Runs a dialog session on the UI thread for as long as its owner lives: Start posts it and waits
 * until it has started, the destructor closes it and waits again.
 */
#include "tirm_dlg_ctrl.h"

#include "dialog_session.h"
#include "ui_thread.h"

namespace tirm_win32 {

std::unique_ptr<CTIRMDlgCtrl> CTIRMDlgCtrl::Create(PFN_AppIOCtl pAppIOCtl) {
    std::unique_ptr<CTIRMDlgCtrl> owner(new CTIRMDlgCtrl(pAppIOCtl));
    if (!owner->Start()) return nullptr;
    return owner;
}

bool CTIRMDlgCtrl::Start() {
    auto session = std::make_shared<DialogSession>(pAppIOCtl, ExtIniPath());
    if (!UiThread::Instance().Post([session] { session->Run(); })) {
        ReportNoThread();
        return false;
    }
    // Set after the post has succeeded, so the destructor of an owner that failed to start waits
    // for nothing.
    session_ = std::move(session);
    TakeDialog(session_->WaitUntilStarted());
    return true;
}

CTIRMDlgCtrl::~CTIRMDlgCtrl() {
    if (session_) session_->CloseAndWait();
    // At the process's exit the system has ended the dialog thread already.
    if (!UiThread::Instance().Alive()) moduleHold_.Abandon();
}

void RegisterDialogOwner() {
    tirm::RegisterDialogOwnerOnce<CTIRMDlgCtrl>();
}

}  // namespace tirm_win32
