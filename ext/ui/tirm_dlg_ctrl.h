#pragma once
// CTIRMDlgCtrl: the one dialog owner from CREATE to DESTROY (DialogOwner of ext_entry.h). Its
// construction starts the dialog on the dialog thread (UiThread, started by the first CREATE)
// and returns once the dialog is shown or its creation failed; its destruction posts
// WM_CLOSEDLG, waits until the dialog has handled it and the application object is gone.
//
// A dialog that could not be created still leaves an owner (CREATE succeeds): the host keeps
// offering board messages, and the owner answers the first with 5 (the host logs that once) and
// every later one with 0, unclaimed, so the host's log is not flooded and the boards' messages
// are logged as usual.
#include <atomic>
#include <memory>

#include "ext_entry.h"

class CTIRMDlg;

namespace tirm_ui {

class DialogSession;

class CTIRMDlgCtrl : public DialogOwner {
  public:
    // Null when the dialog thread could not be started (its FATAL line is logged).
    static std::unique_ptr<CTIRMDlgCtrl> Create(PFN_AppIOCtl pAppIOCtl);
    ~CTIRMDlgCtrl() override;

    int32_t PostBoardMessage(const uint8_t* message, uint32_t length, uint32_t* claimed) override;
    bool HasDialog() const { return pTIRMDlg != nullptr; }

  private:
    explicit CTIRMDlgCtrl(PFN_AppIOCtl pAppIOCtl) : pAppIOCtl(pAppIOCtl) {}
    bool Start();

    PFN_AppIOCtl pAppIOCtl;
    std::shared_ptr<DialogSession> session_;
    CTIRMDlg* pTIRMDlg = nullptr;  // set before the owner is handed out, never changed after
    std::atomic<bool> missingDialogReported_{false};
};

// Makes CREATE build a CTIRMDlgCtrl; once per library.
void RegisterDialogOwner();

}  // namespace tirm_ui
