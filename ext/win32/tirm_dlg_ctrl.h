#pragma once
// CTIRMDlgCtrl on Windows: the one dialog owner from CREATE to DESTROY (DialogOwner of
// ext_entry.h). Its construction starts the dialog on the dialog thread (UiThread, started by
// the first CREATE) and returns once the dialog is shown or its creation failed; its
// destruction posts WM_CLOSEDLG and waits until the dialog has handled it and its window is gone.
//
// A dialog that could not be created still leaves an owner (CREATE succeeds): the owner answers
// the first board message with 5 (the host logs that once) and every later one with 0, unclaimed.
#include <atomic>
#include <memory>

#include "ext_entry.h"
#include "module_hold.h"

class CTIRMDlg;

namespace tirm_win32 {

class DialogSession;

class CTIRMDlgCtrl : public DialogOwner {
  public:
    // Null when the dialog thread could not be started (its FATAL line is logged).
    static std::unique_ptr<CTIRMDlgCtrl> Create(PFN_AppIOCtl pAppIOCtl);
    ~CTIRMDlgCtrl() override;

    int32_t PostBoardMessage(const uint8_t* message, uint32_t length, uint32_t* claimed) override;

  private:
    explicit CTIRMDlgCtrl(PFN_AppIOCtl pAppIOCtl) : pAppIOCtl(pAppIOCtl) {}
    bool Start();

    PFN_AppIOCtl pAppIOCtl;
    ModuleHold moduleHold_;  // while the dialog may run
    std::shared_ptr<DialogSession> session_;
    CTIRMDlg* pTIRMDlg = nullptr;  // set before the owner is handed out, never changed after
    std::atomic<bool> missingDialogReported_{false};
};

// Makes CREATE build a CTIRMDlgCtrl; once per library.
void RegisterDialogOwner();

}  // namespace tirm_win32
