#include "dialog_session.h"

#include <QApplication>
#include <clocale>
#include <new>
#include <vector>

#include "dialog_events.h"
#include "dialog_window.h"
#include "plugin/ext_log.h"
#include "qt_log_bridge.h"
#include "qt_main_thread_hold.h"
#include "qt_platform_choice.h"
#include "dialog/tirm_dialog.h"
#include "ui_thread.h"

namespace tirm_ui {

namespace {

// The dialog thread's FATAL lines.
constexpr int kLineNoDialogObject = 65;
constexpr const char* kNoDialogObject = "CTIRMDlgCtrl::DlgThread()-->(NULL==new CTIRMDlg)";
constexpr int kLineNoWindow = 73;
constexpr const char* kNoWindow = "CTIRMDlgCtrl::DlgThread()-->(NULL==pTIRMDlg->Create)";

// The command line of the application object: the program name and the platforms. Qt keeps
// pointers into it for the object's life and may take the arguments it knows out of it.
class ApplicationArguments {
  public:
    explicit ApplicationArguments(const std::string& platforms) : platforms_(platforms) {
        pointers_ = {name_.data(), option_.data(), platforms_.data(), nullptr};
        count_ = 3;
    }
    int& Count() { return count_; }
    char** Values() { return pointers_.data(); }

  private:
    std::string name_ = "ExtTIRM";
    std::string option_ = "-platform";
    std::string platforms_;
    std::vector<char*> pointers_;
    int count_ = 0;
};

void WarnIfNotVisible(const PlatformChoice& choice) {
    if (choice.noDisplay) {
        ExtLogString(EXT_LOG_WARN, __LINE__, kDlgCtrlFile,
                     "No display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are not set): the dialog "
                     "runs offscreen and is not visible");
    } else if (QGuiApplication::platformName() == QStringLiteral("offscreen") &&
               !choice.platforms.starts_with("offscreen")) {
        ExtLogPrintf(EXT_LOG_WARN, __LINE__, kDlgCtrlFile,
                     "The display could not be opened (platforms '%s'): the dialog runs offscreen and is "
                     "not visible",
                     choice.platforms.c_str());
    }
}

}  // namespace

DialogSession::DialogSession(PFN_AppIOCtl pAppIOCtl, std::string iniPath)
    : pAppIOCtl_(pAppIOCtl), iniPath_(std::move(iniPath)) {}

DialogSession::~DialogSession() = default;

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
    PlatformChoice choice = ChoosePlatformFromEnvironment();
    // Qt ends the process when no platform can be initialised; offscreen always can.
    if (!PlatformPluginPresent("offscreen")) {
        ExtLogString(EXT_LOG_ERROR, __LINE__, kDlgCtrlFile, "Qt's offscreen platform plug-in is missing");
        ExtLogString(EXT_LOG_FATAL, kLineNoWindow, kDlgCtrlFile, kNoWindow);
        return;
    }
    QtLogBridge bridge;
    ApplicationArguments arguments(choice.platforms);
    QApplication app(arguments.Count(), arguments.Values());
    // Qt takes the process's locale from the environment, numbers included; the host shares
    // the process, and its log lines, like ours, write numbers with a decimal point.
    std::setlocale(LC_NUMERIC, "C");
    HoldQtMainThreadData();
    ApplyDialogLook(app);
    WarnIfNotVisible(choice);

    std::unique_ptr<DialogWindow> window;
    try {
        window = std::make_unique<DialogWindow>();
    } catch (const std::bad_alloc&) {
        ExtLogString(EXT_LOG_FATAL, kLineNoWindow, kDlgCtrlFile, kNoWindow);
        return;
    }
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
    RunLoop(app, *window, *dialog);
    // The model first: it may still reach its view while it goes.
    dialog.reset();
    window.reset();
}

void DialogSession::RunLoop(QApplication& app, DialogWindow& window, CTIRMDlg& dialog) {
    window.SetModel(&dialog);
    window.SetOnEnded([] { QCoreApplication::exit(0); });
    // Posts from other threads reach the window only while it is attached, also when the loop
    // is left by an exception.
    struct Attachment {
        DialogSession& session;
        explicit Attachment(DialogSession& s, DialogWindow& w) : session(s) { session.Attach(&w); }
        ~Attachment() { session.Attach(nullptr); }
    } attachment(*this, window);
    window.CentreOnScreen();
    window.show();  // the first show loads the settings
    Publish(Phase::Running, &dialog);
    bool interrupted;
    {
        std::lock_guard lock(mutex_);
        interrupted = interrupted_;
    }
    if (!interrupted) app.exec();
    window.SetModel(nullptr);
}

void DialogSession::Attach(DialogWindow* window) {
    poster_.Attach(window);
    std::lock_guard lock(mutex_);
    window_ = window;
}

void DialogSession::Publish(Phase phase, CTIRMDlg* dialog) {
    {
        std::lock_guard lock(mutex_);
        phase_ = phase;
        dialog_ = dialog;
    }
    changed_.notify_all();
}

CTIRMDlg* DialogSession::WaitUntilStarted() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return phase_ != Phase::Starting; });
    return dialog_;
}

void DialogSession::CloseAndWait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return phase_ != Phase::Starting; });
    if (phase_ == Phase::Running && window_) PostInOrder(window_, new QEvent(kCloseDlgEvent));
    changed_.wait(lock, [this] { return phase_ == Phase::Ended; });
}

void DialogSession::Interrupt() {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    if (window_) PostInOrder(window_, new QEvent(kEndSessionEvent));
}

}  // namespace tirm_ui
