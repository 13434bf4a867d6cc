/*
 * Queues a dialog session on the dialog thread and keeps a share of it, so that the destructor can
 * close the dialog and wait for its end.
 */
#include "tirm_dlg_ctrl.h"

#include <system_error>

#include "dialog_session.h"
#include "ui_thread.h"

namespace tirm_ui {

std::unique_ptr<CTIRMDlgCtrl> CTIRMDlgCtrl::Create(PFN_AppIOCtl pAppIOCtl) {
    std::unique_ptr<CTIRMDlgCtrl> owner(new CTIRMDlgCtrl(pAppIOCtl));
    if (!owner->Start()) return nullptr;
    return owner;
}

bool CTIRMDlgCtrl::Start() {
    auto session = std::make_shared<DialogSession>(pAppIOCtl, ExtIniPath());
    try {
        UiThread::Instance().Post([session] { session->Run(); });
    } catch (const std::system_error&) {
        ReportNoThread();
        return false;
    }
    // Set only once the job is queued: after a failed start the destructor finds null and does not
    // wait.
    session_ = std::move(session);
    TakeDialog(session_->WaitUntilStarted());
    return true;
}

CTIRMDlgCtrl::~CTIRMDlgCtrl() {
    if (session_) session_->CloseAndWait();
}

void RegisterDialogOwner() {
    tirm::RegisterDialogOwnerOnce<CTIRMDlgCtrl>();
}

}  // namespace tirm_ui
