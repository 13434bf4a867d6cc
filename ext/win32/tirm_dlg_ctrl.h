#pragma once
// CTIRMDlgCtrl on Windows: the one dialog owner from CREATE to DESTROY (DialogOwner of
// ext_entry.h). Its construction starts the dialog on the dialog thread (UiThread, started by
// the first CREATE) and returns once the dialog is shown or its creation failed; its
// destruction posts WM_CLOSEDLG and waits until the dialog has handled it and its window is gone.
// Board messages and a missing dialog's answers: DialogOwnerBase.
#include <memory>

#include "plugin/dialog_owner_base.h"
#include "module_hold.h"

namespace tirm_win32 {

class DialogSession;

class CTIRMDlgCtrl : public tirm::DialogOwnerBase {
  public:
    // Null when the dialog thread could not be started (its FATAL line is logged).
    static std::unique_ptr<CTIRMDlgCtrl> Create(PFN_AppIOCtl pAppIOCtl);
    ~CTIRMDlgCtrl() override;

  private:
    explicit CTIRMDlgCtrl(PFN_AppIOCtl pAppIOCtl) : pAppIOCtl(pAppIOCtl) {}
    bool Start();

    PFN_AppIOCtl pAppIOCtl;
    ModuleHold moduleHold_;  // while the dialog may run
    std::shared_ptr<DialogSession> session_;
};

// Makes CREATE build a CTIRMDlgCtrl; once per library.
void RegisterDialogOwner();

}  // namespace tirm_win32
