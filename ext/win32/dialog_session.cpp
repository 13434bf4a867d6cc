#include "dialog_session.h"

#include <memory>
#include <new>
#include <thread>

#include "dialog_messages.h"
#include "dialog_window.h"
#include "plugin/ext_log.h"
#include "dialog/tirm_dialog.h"
#include "ui_thread.h"
#include "win32_headers.h"

namespace tirm_win32 {

namespace {

// The dialog thread's FATAL lines.
constexpr int kLineNoDialogObject = 65;
constexpr const char* kNoDialogObject = "CTIRMDlgCtrl::DlgThread()-->(NULL==new CTIRMDlg)";
constexpr int kLineNoWindow = 73;
constexpr const char* kNoWindow = "CTIRMDlgCtrl::DlgThread()-->(NULL==pTIRMDlg->Create)";

// How often a wait for the dialog thread looks whether the thread is still there.
constexpr std::chrono::milliseconds kThreadLook{50};

// The module that holds this code: its resources hold the template.
HINSTANCE OwnModule() {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&OwnModule), &module);
    return module;
}

bool InitTreeControls() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TREEVIEW_CLASSES | ICC_STANDARD_CLASSES};
    return ::InitCommonControlsEx(&controls);
}

}  // namespace

DialogSession::DialogSession(PFN_AppIOCtl pAppIOCtl, std::string iniPath)
    : pAppIOCtl_(pAppIOCtl), iniPath_(std::move(iniPath)) {}

void DialogSession::Run() {
    UiThread::Instance().SetInterrupt([this] { Interrupt(); });
    try {
        RunDialog();
    } catch (...) {
        // Nothing may leave the dialog thread; the owner hears of it as a missing dialog.
        ExtLogString(EXT_LOG_FATAL, kLineNoWindow, kDlgCtrlFile, kNoWindow);
    }
    UiThread::Instance().SetInterrupt(nullptr);
    Publish(Phase::Ended, nullptr);
}

void DialogSession::RunDialog() {
    InitTreeControls();
    auto window = std::make_unique<DialogWindow>();
    DialogServices services;
    services.pAppIOCtl = pAppIOCtl_;
    services.view = window.get();
    services.poster = &poster_;
    services.iniPath = iniPath_;
    std::unique_ptr<CTIRMDlg> dialog;
    try {
        dialog = std::make_unique<CTIRMDlg>(services);
    } catch (const std::bad_alloc&) {
        ExtLogString(EXT_LOG_FATAL, kLineNoDialogObject, kDlgCtrlFile, kNoDialogObject);
        return;
    }
    if (!window->Create(OwnModule())) {
        dialog.reset();
        ExtLogString(EXT_LOG_FATAL, kLineNoWindow, kDlgCtrlFile, kNoWindow);
        return;
    }
    window->SetModel(dialog.get());
    RunLoop(*window, *dialog);
    window->SetModel(nullptr);
    // The model first: it may still reach its view while it goes.
    dialog.reset();
    window.reset();
}

void DialogSession::RunLoop(DialogWindow& window, CTIRMDlg& dialog) {
    // Posts from other threads reach the window only while it is attached, also when the loop
    // is left by an exception.
    struct Attachment {
        DialogSession& session;
        Attachment(DialogSession& s, HWND w) : session(s) {
            session.poster_.Attach(w);
            std::lock_guard lock(session.mutex_);
            session.threadId_ = ::GetCurrentThreadId();
        }
        ~Attachment() {
            session.poster_.Detach();
            std::lock_guard lock(session.mutex_);
            session.threadId_ = 0;
        }
    } attachment(*this, window.Window());
    HWND dialogWindow = window.Window();
    ::ShowWindow(dialogWindow, SW_SHOW);  // the first show loads the settings
    Publish(Phase::Running, &dialog);
    {
        std::lock_guard lock(mutex_);
        if (interrupted_) return window.EndDialog();
    }
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        // The dialog's own keyboard: Tab and the arrows between its controls. Enter and Escape
        // become IDOK and IDCANCEL, which the dialog ignores (and which close the summary box).
        if (window.TakeDialogMessage(message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

void DialogSession::Publish(Phase phase, CTIRMDlg* dialog) {
    {
        std::lock_guard lock(mutex_);
        phase_ = phase;
        dialog_ = dialog;
    }
    changed_.notify_all();
}

// The system ends the dialog thread when the process exits, before the library's own end runs:
// nothing is left to wait for then.
bool DialogSession::WaitWhileThreadRuns(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done) {
    while (!changed_.wait_for(lock, kThreadLook, done))
        if (!UiThread::Instance().Alive()) return false;
    return true;
}

CTIRMDlg* DialogSession::WaitUntilStarted() {
    std::unique_lock lock(mutex_);
    if (!WaitWhileThreadRuns(lock, [this] { return phase_ != Phase::Starting; })) return nullptr;
    return phase_ == Phase::Running ? dialog_ : nullptr;
}

void DialogSession::CloseAndWait() {
    std::unique_lock lock(mutex_);
    if (!WaitWhileThreadRuns(lock, [this] { return phase_ != Phase::Starting; })) return;
    // The thread's queue may be full of board messages for a moment: the close must get in.
    while (phase_ == Phase::Running) {
        lock.unlock();
        bool posted = poster_.PostMessageToWindow(WM_CLOSEDLG);
        lock.lock();
        if (posted) break;
        if (changed_.wait_for(lock, std::chrono::milliseconds(1), [this] { return phase_ == Phase::Ended; })) break;
        if (!UiThread::Instance().Alive()) return;
    }
    WaitWhileThreadRuns(lock, [this] { return phase_ == Phase::Ended; });
}

void DialogSession::Interrupt() {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    if (!poster_.PostMessageToWindow(WM_ENDSESSION_DLG) && threadId_) ::PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
}

}  // namespace tirm_win32
