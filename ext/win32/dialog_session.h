#pragma once
// One dialog from CREATE to DESTROY, run on the dialog thread (UiThread): the window of template
// 2000, the model (CTIRMDlg), the thread's message loop, and their end. The owner (CTIRMDlgCtrl,
// on the host's main thread) starts it, waits until the dialog is shown or its creation failed,
// and at DESTROY posts WM_CLOSEDLG and waits until the session has ended.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "common/ext_ioctl.h"
#include "win32_dialog_poster.h"

class CTIRMDlg;

namespace tirm_win32 {

class DialogWindow;

class DialogSession {
  public:
    DialogSession(PFN_AppIOCtl pAppIOCtl, std::string iniPath);

    // --- Dialog thread ---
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
    void RunLoop(DialogWindow& window, CTIRMDlg& dialog);
    void Publish(Phase phase, CTIRMDlg* dialog);
    // Waits until done() holds; false when the dialog thread went away first.
    bool WaitWhileThreadRuns(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done);

    PFN_AppIOCtl pAppIOCtl_;
    std::string iniPath_;
    Win32DialogPoster poster_;

    std::mutex mutex_;
    std::condition_variable changed_;
    Phase phase_ = Phase::Starting;
    CTIRMDlg* dialog_ = nullptr;
    unsigned long threadId_ = 0;  // the dialog thread, while the loop may run
    bool interrupted_ = false;
};

}  // namespace tirm_win32
