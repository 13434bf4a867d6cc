/*
 * Turns the dialog's window messages into calls on the model, and the model's view calls into
 * changes of the controls. DialogProc finds the object behind the window and passes what follows
 * WM_INITDIALOG to OnMessage, whose handlers reach the model only while one is set and ended_ is
 * false. EndDialog sets ended_ once and clears window_, so late messages and control lookups come
 * to nothing. Message boxes and the tree's menu dispatch messages while they are open, so state
 * tested before such a call has to be tested again after it.
 */
#include "dialog_window.h"

#include "dialog_messages.h"
#include "signal_window.h"
#include "template_ids.h"
#include "dialog/step_line_fit.h"
#include "dialog/tirm_dialog.h"
#include "tree_menu.h"
#include "wide_text.h"

namespace tirm_win32 {

// The same control ids exist twice, with and without the _ID suffix. View calls hand an id
// unconverted to GetDlgItem, so the two sets have to agree; a difference stops the build here
// instead of addressing another control at run time.
static_assert(IDD_TIRM_DIALOG == 2000 && IDC_TREE_ID == IDC_TREE && IDC_CALIBRATE_ID == IDC_CALIBRATE &&
              IDC_SIN_U_ID == IDC_SIN_U && IDC_SIN_HZ_ID == IDC_SIN_HZ && IDC_STOP_ID == IDC_STOP &&
              IDC_OSC_W0_ID == IDC_OSC_W0 && IDC_OSC_W1_ID == IDC_OSC_W1 && IDC_OSC_UW_ID == IDC_OSC_UW &&
              IDC_OSC_US_ID == IDC_OSC_US && IDC_OSCILLOGRAMS_ID == IDC_OSCILLOGRAMS &&
              IDC_SIN_U_LABEL_ID == IDC_SIN_U_LABEL && IDC_SIN_HZ_LABEL_ID == IDC_SIN_HZ_LABEL &&
              IDC_DC_U_ID == IDC_DC_U && IDC_DC_U_LABEL_ID == IDC_DC_U_LABEL);

DialogWindow::~DialogWindow() {
    // DestroyWindow below still sends messages to this object; with the model cleared first, none
    // of them reaches it. After EndDialog window_ is null already and the rest is skipped.
    model_ = nullptr;
    tree_.SetModel(nullptr);
    if (window_) {
        KillAllTimers();
        summary_.Close();
        CloseSignalWindows(window_);
        tree_.Detach();
        ::DestroyWindow(window_);
    }
}

bool DialogWindow::Create(HINSTANCE module) {
    module_ = module;
    // CreateDialogParamW sends WM_INITDIALOG before it returns, with this object as its lParam,
    // and DialogProc fills in window_ then.
    HWND window = ::CreateDialogParamW(module, MAKEINTRESOURCEW(IDD_TIRM_DIALOG), nullptr,
                                       &DialogWindow::DialogProc, reinterpret_cast<LPARAM>(this));
    // The handles are equal only when WM_INITDIALOG has run for this object, so true also means
    // that the tree, the step line and the resizing are set up.
    return window != nullptr && window == window_;
}

// The calibration's step, its progress and its end, word-wrapped in the free part of the right
// column below Stop (458, 214, 86 x 77 dialog units), in the dialog's font.
void DialogWindow::CreateStepLine() {
    // MapDialogRect converts coordinates, not sizes, so the far corner is given: 458 + 86 = 544
    // and 214 + 77 = 291. The size in pixels is the difference afterwards.
    RECT place{458, 214, 458 + 86, 214 + 77};
    ::MapDialogRect(window_, &place);
    // SS_NOPREFIX shows an ampersand as it is. For a child window the menu argument carries the
    // control id, by which Control() finds the line later.
    HWND line = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, place.left,
                                  place.top, place.right - place.left, place.bottom - place.top, window_,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_STEP_LINE_ID)), nullptr, nullptr);
    if (line) ::SendMessageW(line, WM_SETFONT, ::SendMessageW(window_, WM_GETFONT, 0, 0), FALSE);
}

void DialogWindow::ShowStepLine(const std::string& text) {
    HWND line = Control(IDC_STEP_LINE_ID);
    if (!line) return;
    RECT place{};
    ::GetClientRect(line, &place);
    HDC dc = ::GetDC(line);
    // A fresh device context has the system's default font; words measured with it would not have
    // the widths the control draws. The old font goes back in before the context is released.
    HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(line, WM_GETFONT, 0, 0)));
    std::string fitted = FitStepLineWords(text, place.right - place.left, [&](const std::string& word) {
        std::wstring wide = platform::win32::Widen(word);
        SIZE size{};
        ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
        return static_cast<int>(size.cx);
    });
    ::SelectObject(dc, previous);
    ::ReleaseDC(line, dc);
    // The static control breaks lines at "\r\n".
    std::wstring shown;
    // For example, "ab\ncd" is shown as "ab\r\ncd".
    for (wchar_t c : platform::win32::Widen(fitted)) {
        if (c == L'\n') shown += L'\r';
        shown += c;
    }
    ::SetWindowTextW(line, shown.c_str());
}

void DialogWindow::ShowCalibrationSummary(const std::string& text, const std::string& caption) {
    if (!ended_ && window_) summary_.Show(window_, module_, text, caption);
}

// The tree's menu closes before its command runs: the erase comes from the thread's loop as the
// menu's WM_COMMAND. A close that comes while the menu is open ends it first (CloseDialog).
void DialogWindow::OnTreeMenu(LPARAM position) {
    if (!model_ || ended_ || !tree_.Window()) return;
    // WM_CLOSEDLG can be handled while the menu is open, so ended_ and window_ are tested once
    // more before the command is posted.
    if (RunTreeMenu(tree_.Window(), position) && !ended_ && window_)
        ::PostMessageW(window_, WM_COMMAND, MAKEWPARAM(IDM_TREE_ERASE_ID, 0), 0);
}

void DialogWindow::OnSize(WPARAM kind, LPARAM size) const {
    // A minimised window reports a client area of 0 x 0, which must not become the layout.
    if (kind != SIZE_MINIMIZED) resize_.Apply(LOWORD(size), HIWORD(size));
}

bool DialogWindow::TakeDialogMessage(MSG& message) const {
    if (ended_ || !window_) return false;
    // The summary box is asked first; the dialog sees only what the box did not take.
    return summary_.TakeDialogMessage(message) || ::IsDialogMessageW(window_, &message);
}

// The window and the tree each keep the bare pointer, so both change together, and null has to be
// set before the model is destroyed.
void DialogWindow::SetModel(CTIRMDlg* model) {
    model_ = model;
    tree_.SetModel(model);
}

INT_PTR CALLBACK DialogWindow::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<DialogWindow*>(lParam);
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        // Comes before the steps below: CreateStepLine needs window_ to convert its units and as
        // the parent.
        self->window_ = window;
        self->tree_.Attach(::GetDlgItem(window, IDC_TREE_ID));
        self->boxes_.SetOwner(window);
        self->CreateStepLine();
        // Last, because it is given the step line, which exists only after CreateStepLine.
        self->resize_.Capture(window, ::GetDlgItem(window, IDC_TREE_ID), ::GetDlgItem(window, IDC_STEP_LINE_ID));
        return TRUE;
    }
    auto* self = reinterpret_cast<DialogWindow*>(::GetWindowLongPtrW(window, DWLP_USER));
    // Messages before WM_INITDIALOG find no object, and those sent while EndDialog destroys the
    // window find window_ cleared; both are left to the default handling.
    if (!self || self->window_ != window) return FALSE;
    return self->OnMessage(message, wParam, lParam);
}

INT_PTR DialogWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SHOWWINDOW:
            if (wParam && model_ && !ended_) model_->OnShowWindow();
            return FALSE;
        case WM_CLOSE:  // the close button and the system menu's Close leave the dialog open
            return TRUE;
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_NOTIFY:
            return OnNotify(*reinterpret_cast<const NMHDR*>(lParam), lParam);
        case WM_TIMER:
            // KillTimer does not remove a WM_TIMER already queued, so an id missing from timers_
            // is a stopped timer's late message and is dropped.
            if (model_ && !ended_ && timers_.count(static_cast<uint32_t>(wParam)))
                model_->OnTimer(static_cast<uint32_t>(wParam));
            return TRUE;
        case WM_CLOSEDLG:
            CloseDialog();
            return TRUE;
        case WM_BOARDMESSAGES:
            if (model_ && !ended_) model_->OnBoardMessages();
            return TRUE;
        case WM_EXCHANGEERROR:
            if (model_ && !ended_) model_->ShowExchangeError();
            return TRUE;
        case WM_ENDSESSION_DLG:
            // Ends without asking the model. EndAll marks the open boxes first, so that their
            // callers get the negative answer.
            boxes_.EndAll();
            EndDialog();
            return TRUE;
        case WM_CONTEXTMENU:
            // Posted rather than run here, so that the handling of this message is over before the
            // menu starts its own wait.
            if (reinterpret_cast<HWND>(wParam) == tree_.Window()) ::PostMessageW(window_, WM_TREEMENU, 0, lParam);
            return TRUE;
        case WM_TREEMENU:
            OnTreeMenu(lParam);
            return TRUE;
        case WM_SIZE:
            OnSize(wParam, lParam);
            return FALSE;
        case WM_GETMINMAXINFO:
            resize_.LimitTracking(*reinterpret_cast<MINMAXINFO*>(lParam));
            return TRUE;
        case WM_WINDOWPOSCHANGED:
            if (!(reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_NOZORDER))
                summary_.KeepAboveOwner();
            // FALSE leaves the message to the default handling, which is what sends WM_SIZE;
            // answering TRUE would stop the layout from following the window.
            return FALSE;
        default:
            return FALSE;
    }
}

// Enter and Escape reach the dialog as IDOK and IDCANCEL, which it has no use for.
void DialogWindow::OnCommand(int id, int notification) {
    if (!model_ || ended_) return;
    if (notification == EN_CHANGE && ReferenceEdits::IsReferenceEdit(id)) return edits_.OnChange(Control(id), id);
    // A menu command arrives with 0 as its notification, which equals BN_CLICKED, so the tree's
    // erase command passes this test as the buttons do.
    if (notification != BN_CLICKED) return;
    switch (id) {
        case IDC_CALIBRATE_ID:
            model_->OnCalibrateButton();
            break;
        case IDC_OSCILLOGRAMS_ID:
            model_->OnOscillogramsButton();
            break;
        case IDC_STOP_ID:
            model_->OnStopButton();
            break;
        case IDM_TREE_ERASE_ID:
            model_->OnEraseCommand();
            break;
        default:
            break;
    }
}

INT_PTR DialogWindow::OnNotify(const NMHDR& header, LPARAM lParam) {
    if (header.idFrom == IDC_TREE_ID && (header.code == NM_DBLCLK || header.code == NM_RETURN))
        return OnTreeRowActivated(header.code);
    if (header.idFrom != IDC_TREE_ID || header.code != NM_CUSTOMDRAW) return FALSE;
    // A dialog procedure's own return value only says "handled"; the drawing answer travels in
    // DWLP_MSGRESULT and counts only together with TRUE.
    LRESULT result = tree_.OnCustomDraw(*reinterpret_cast<NMTVCUSTOMDRAW*>(lParam));
    ::SetWindowLongPtrW(window_, DWLP_MSGRESULT, result);
    return TRUE;
}

void DialogWindow::InsertItem(TreeNode* item, TreeNode* parent, const std::string& text, bool bold) {
    tree_.InsertItem(item, parent, text, bold);
}
void DialogWindow::InsertItemBefore(TreeNode* item, TreeNode* parent, TreeNode* before, const std::string& text,
                                    bool bold) {
    tree_.InsertItem(item, parent, text, bold, before);
}
void DialogWindow::DeleteItem(TreeNode* item) {
    tree_.DeleteItem(item);
}
void DialogWindow::SetItemCheck(TreeNode* item, bool checked) {
    tree_.SetItemCheck(item, checked);
}
bool DialogWindow::ItemCheck(const TreeNode* item) const {
    return tree_.ItemCheck(item);
}
void DialogWindow::SelectItem(TreeNode* item) {
    tree_.SelectItem(item);
}
void DialogWindow::RedrawItem(TreeNode* item) {
    tree_.RedrawItem(item);
}

// Blocks until the box is answered while the thread's messages go on being dispatched: timers,
// board messages and even a close can be handled before this returns.
MessageAnswer DialogWindow::ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                                        MessageButtons buttons) {
    // Once the dialog has to close, nobody may be kept waiting for an answer.
    if (ended_ || !window_ || (model_ && model_->ClosePending())) return NegativeAnswer(buttons);
    return boxes_.Show(text, caption, icon, buttons);
}

// A question whose positive answer cannot be taken back: its negative button is the default.
MessageAnswer DialogWindow::ShowCautiousMessage(const std::string& text, const std::string& caption,
                                                MessageIcon icon, MessageButtons buttons) {
    if (ended_ || !window_ || (model_ && model_->ClosePending())) return NegativeAnswer(buttons);
    return boxes_.Show(text, caption, icon, buttons, true);
}

void DialogWindow::SetTimer(uint32_t id, uint32_t milliseconds) {
    if (ended_ || !window_) return;
    // Setting a running id restarts it.
    if (::SetTimer(window_, id, milliseconds, nullptr)) timers_.insert(id);
}

void DialogWindow::KillTimer(uint32_t id) {
    // Erasing first makes OnMessage ignore a tick already queued; an id that is not running is
    // ignored.
    if (!timers_.erase(id) || !window_) return;
    ::KillTimer(window_, id);
}

void DialogWindow::KillAllTimers() {
    for (uint32_t id : timers_)
        if (window_) ::KillTimer(window_, id);
    timers_.clear();
}

std::string DialogWindow::ControlText(int id) const {
    HWND control = Control(id);
    if (!control) return {};
    int length = ::GetWindowTextLengthW(control);
    // One more character for the terminating null, then cut to what was copied: "50" gives length
    // 2, a buffer of 3 and a text of 2.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(control, text.data(), length + 1)));
    return platform::win32::Narrow(text);
}

void DialogWindow::SetControlText(int id, const std::string& text) {
    HWND control = Control(id);
    if (!control) return;
    // Changing an edit's text makes it send EN_CHANGE, which OnCommand routes to edits_; a
    // reference edit is therefore set through edits_ too.
    if (ReferenceEdits::IsReferenceEdit(id))
        edits_.SetText(control, id, platform::win32::Widen(text));
    else
        ::SetWindowTextW(control, platform::win32::Widen(text).c_str());
}

bool DialogWindow::ControlChecked(int id) const {
    return window_ && ::IsDlgButtonChecked(window_, id) == BST_CHECKED;
}

void DialogWindow::SetControlChecked(int id, bool checked) {
    if (window_) ::CheckDlgButton(window_, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

void DialogWindow::ShowControl(int id, bool visible) {
    if (HWND control = Control(id)) ::ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
}

void DialogWindow::EnableControl(int id, bool enabled) {
    if (HWND control = Control(id)) ::EnableWindow(control, enabled ? TRUE : FALSE);
}

// Runs once. ended_ is set before anything is taken down, so that messages sent meanwhile do not
// reach the model; the quit message then ends the thread's loop.
void DialogWindow::EndDialog() {
    if (ended_) return;
    ended_ = true;
    KillAllTimers();
    summary_.Close();
    HWND window = window_;
    CloseSignalWindows(window);
    tree_.Detach();
    // Cleared after the timers, which need it, and before DestroyWindow, whose messages DialogProc
    // then turns away.
    window_ = nullptr;
    if (window) ::DestroyWindow(window);
    ::PostQuitMessage(0);
}

void DialogWindow::CloseDialog() {
    if (ended_) return;
    ::EndMenu();  // a context menu open over the dialog closes first
    if (!model_) return EndDialog();
    // The model may call EndDialog inside this call, hence the second look at ended_ below.
    model_->OnCloseDlg();
    // Asked from inside a message box: the model closes when the handler that asked returns.
    if (!ended_ && model_->ClosePending()) boxes_.EndAll();
}

}  // namespace tirm_win32
