#pragma once
// One dialog from CREATE to DESTROY, run on the dialog thread (UiThread): the application object,
// the window and the model (CTIRMDlg), the event loop, and their end. The owner (CTIRMDlgCtrl,
// on the host's main thread) starts it, waits until the dialog is shown or its creation failed,
// and at DESTROY posts WM_CLOSEDLG and waits until the application object is gone.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "common/ext_ioctl.h"
#include "qt_dialog_poster.h"

class CTIRMDlg;
class QApplication;

namespace tirm_ui {

class DialogWindow;

class DialogSession {
  public:
    DialogSession(PFN_AppIOCtl pAppIOCtl, std::string iniPath);
    ~DialogSession();

    // --- Dialog thread ---
    // Everything from building the application object to taking it down again.
    void Run();

    // --- Owner ---
    // Blocks until the dialog is shown (returns it) or its creation failed (null).
    CTIRMDlg* WaitUntilStarted();
    // Posts WM_CLOSEDLG when the dialog runs and blocks until the session has ended.
    void CloseAndWait();
    // The library is being unloaded: ends the loop without the dialog's own close.
    void Interrupt();

  private:
    enum class Phase { Starting, Running, Ended };

    void RunDialog();
    void RunLoop(QApplication& app, DialogWindow& window, CTIRMDlg& dialog);
    // Where posts and the interrupt go; null: nowhere.
    void Attach(DialogWindow* window);
    void Publish(Phase phase, CTIRMDlg* dialog);

    PFN_AppIOCtl pAppIOCtl_;
    std::string iniPath_;
    QtDialogPoster poster_;

    std::mutex mutex_;
    std::condition_variable changed_;
    Phase phase_ = Phase::Starting;
    CTIRMDlg* dialog_ = nullptr;
    DialogWindow* window_ = nullptr;  // while the loop may run
    bool interrupted_ = false;
};

}  // namespace tirm_ui
