#pragma once
// What the dialog owners of both views (their CTIRMDlgCtrl) share: the log lines of the start,
// and the way of board messages to the dialog. A dialog that could not be created still leaves
// an owner (CREATE succeeds): the owner answers the first board message with 5 (the host logs
// that once) and every later one with 0, unclaimed, so the host's log is not flooded and the
// boards' messages are logged as usual.
#include <atomic>
#include <mutex>

#include "plugin/ext_entry.h"

class CTIRMDlg;

namespace tirm {

class DialogOwnerBase : public DialogOwner {
  public:
    int32_t PostBoardMessage(const uint8_t* message, uint32_t length, uint32_t* claimed) override;
    bool HasDialog() const { return pTIRMDlg != nullptr; }

  protected:
    // The dialog thread could not be started: logs the FATAL line.
    static void ReportNoThread();
    // The session has started: dialog is its dialog, null when its creation failed. Called
    // once, before the owner is handed out.
    void TakeDialog(CTIRMDlg* dialog);

  private:
    CTIRMDlg* pTIRMDlg = nullptr;  // set before the owner is handed out, never changed after
    std::atomic<bool> missingDialogReported_{false};
};

// Makes CREATE build an Owner (by Owner::Create); once per library.
template <class Owner>
void RegisterDialogOwnerOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        SetDialogOwnerFactory([](PFN_AppIOCtl pAppIOCtl) -> std::unique_ptr<DialogOwner> {
            return Owner::Create(pAppIOCtl);
        });
    });
}

}  // namespace tirm
