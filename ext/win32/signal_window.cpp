/*
 * Runs the live signal windows of a dialog: makes them, feeds them from a timer, answers their
 * controls and keys, and takes them down. Open builds window and controls first, then hands the
 * callbacks to the object and the object to its window; WindowProc reaches it through the window's
 * user data and deletes it at WM_NCDESTROY. Timer ticks, the freeze button and the time base list
 * all lead to Apply, which repaints or, when the channel is gone, destroys the window and the
 * object. After a false from Apply, SetFrozen or ChooseTimeBase no member may be touched.
 */
#include "signal_window.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "live_view/signal_view_text.h"
#include "live_view/time_base.h"
#include "live_view/view_placement.h"
#include "signal_window_paint.h"
#include "wide_text.h"

namespace tirm_win32 {

namespace {

constexpr UINT_PTR kRefreshTimer = 1;
// WS_CLIPCHILDREN keeps the repaint, which covers the whole client area, from painting over the
// list and the button.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// The window's extra bytes hold its serial number: the views in the order they were opened.
constexpr int kSerialOffset = 0;

HINSTANCE ModuleOf(HWND window) {
    return reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(window, GWLP_HINSTANCE));
}

// Guards the cast in Of: the user data of a window of another class is not a SignalWindow.
bool OfSignalClass(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return std::wstring_view(name) == SignalWindow::kClassName;
}

struct Owned {
    HWND owner;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectOwned(HWND window, LPARAM context) {
    auto* owned = reinterpret_cast<Owned*>(context);
    if (::GetWindow(window, GW_OWNER) == owned->owner && OfSignalClass(window))
        owned->windows.push_back(window);
    // TRUE keeps the enumeration going; FALSE would end it at this window.
    return TRUE;
}

// The dialog's font, which the dialog keeps for as long as its views are open.
HFONT DialogFont(HWND view) {
    auto font = reinterpret_cast<HFONT>(::SendMessageW(::GetWindow(view, GW_OWNER), WM_GETFONT, 0, 0));
    // WM_GETFONT gives null for a window that uses the system font. The stock font that stands in
    // needs no deleting.
    return font ? font : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

constexpr int kMargin = 8, kControlHeight = 24, kTimeBaseWidth = 150, kFreezeWidth = 130;

// The frame of a new view beside the dialog on the dialog's monitor: its work area, less the
// taskbar.
RECT PlaceBesideDialog(HWND dialog, const RECT& frameOfSize) {
    RECT dialogFrame{};
    ::GetWindowRect(dialog, &dialogFrame);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    // Only the width and height of frameOfSize count; its left and top are offsets left over from
    // AdjustWindowRectEx.
    const ScreenRect place = BesideDialog(
        {dialogFrame.left, dialogFrame.top, dialogFrame.right - dialogFrame.left, dialogFrame.bottom - dialogFrame.top},
        {work.left, work.top, work.right - work.left, work.bottom - work.top}, frameOfSize.right - frameOfSize.left,
        frameOfSize.bottom - frameOfSize.top);
    return RECT{place.left, place.top, place.Right(), place.Bottom()};
}

}  // namespace

bool SignalWindow::RegisterWindowClass(HINSTANCE module) {
    WNDCLASSEXW windowClass{};
    // Later views find the class in place. After CloseSignalWindows has unregistered it, the next
    // Open registers it again.
    if (::GetClassInfoExW(module, kClassName, &windowClass)) return true;
    windowClass.cbSize = sizeof windowClass;
    // The layout depends on the client's size, so a change of either side must repaint everything,
    // not just the uncovered strip.
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &SignalWindow::WindowProc;
    // Room for the serial number that Open writes at kSerialOffset.
    windowClass.cbWndExtra = sizeof(LONG_PTR);
    windowClass.hInstance = module;
    windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = kClassName;
    return ::RegisterClassExW(&windowClass) != 0;
}

SignalWindow* SignalWindow::Open(HWND dialog, const std::string& title, uint32_t board, uint32_t address,
                                 std::function<SignalSnapshot()> snapshot, std::function<void()> onClosed,
                                 std::function<void(unsigned)> setTimeBase) {
    // One count serves the views of every dialog; only the order of the numbers matters, to
    // SignalWindowsOf.
    static LONG_PTR serial = 0;
    HINSTANCE module = ModuleOf(dialog);
    if (!dialog || !RegisterWindowClass(module)) return nullptr;
    // The callbacks join once the window is there: a window that fails on the way calls none.
    std::unique_ptr<SignalWindow> self(new SignalWindow());
    self->board_ = board;
    self->address_ = address;
    RECT frame{0, 0, kWidth, kHeight};
    ::AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    const RECT place = PlaceBesideDialog(dialog, frame);
    // For a window without WS_CHILD the parent argument names the owner, so the view stays above
    // the dialog and is destroyed with it. The last argument reaches WindowProc in WM_NCCREATE.
    HWND window = ::CreateWindowExW(0, kClassName, platform::win32::Widen(title).c_str(), kStyle, place.left,
                                    place.top, place.right - place.left, place.bottom - place.top, dialog,
                                    nullptr, module, self.get());
    if (!window) return nullptr;
    // On this and the next failure DestroyWindow runs WM_NCDESTROY with ownedByWindow_ still
    // false, so the object survives that call and is deleted once, by self.
    if (!self->MakeControls(module)) {
        ::DestroyWindow(window);
        return nullptr;
    }
    if (!::SetTimer(window, kRefreshTimer, kRefreshMs, nullptr)) {
        ::DestroyWindow(window);
        return nullptr;
    }
    ::SetWindowLongPtrW(window, kSerialOffset, ++serial);
    self->live_ = LiveSignal(std::move(snapshot), std::move(setTimeBase));
    self->onClosed_ = std::move(onClosed);
    // Must be set together with the release below: with only one of the two done, the object would
    // be deleted twice or not at all.
    self->ownedByWindow_ = true;
    SignalWindow* shown = self.release();  // deleted at WM_NCDESTROY
    // The first snapshot comes with the timer's first tick, as every later one.
    ::ShowWindow(window, SW_SHOWNORMAL);
    return shown;
}

// The time base's list and the freeze button above the picture, in the dialog's font. Neither
// keeps the focus, so that the window's keys work after a click on them.
bool SignalWindow::MakeControls(HINSTANCE module) {
    HFONT font = DialogFont(window_);
    // The height given to a drop-down list includes its opened part, hence ten rows; the closed
    // box takes its height from the font.
    timeBase_ = ::CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST,
                                  kMargin, kMargin, kTimeBaseWidth, kControlHeight * 10, window_,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTimeBaseId)), module, nullptr);
    freeze_ = ::CreateWindowExW(0, L"BUTTON", platform::win32::Widen(kFreezeText).c_str(),
                                WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 2 * kMargin + kTimeBaseWidth, kMargin,
                                kFreezeWidth, kControlHeight, window_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFreezeId)), module, nullptr);
    if (!timeBase_ || !freeze_) return false;
    for (HWND control : {timeBase_, freeze_}) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (unsigned base : kTimeBasesMs) {
        // Each entry carries its milliseconds as item data, so the choice is read back without
        // parsing the text. The index comes from the reply to CB_ADDSTRING.
        const LRESULT at = ::SendMessageW(timeBase_, CB_ADDSTRING, 0,
                                          reinterpret_cast<LPARAM>(platform::win32::Widen(TimeBaseText(base)).c_str()));
        ::SendMessageW(timeBase_, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(base));
    }
    return true;
}

// Margin, control row, margin: 2 * 8 + 24 = 40 pixels below the client's top.
int SignalWindow::PictureTop() const {
    return 2 * kMargin + kControlHeight;
}

// Finds the entry whose item data equals the time base on show; without a match the selection
// stays. CB_SETCURSEL raises no CBN_SELCHANGE, so this does not lead back to ChooseTimeBase.
void SignalWindow::ShowTimeBase() {
    const LRESULT count = ::SendMessageW(timeBase_, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        if (static_cast<unsigned>(::SendMessageW(timeBase_, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) !=
            live_.Shown().timeBaseMs)
            continue;
        // Skipped when already selected, so that the list is not redrawn at each tick of the
        // timer.
        if (::SendMessageW(timeBase_, CB_GETCURSEL, 0, 0) != i)
            ::SendMessageW(timeBase_, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        return;
    }
}

// False when the window has closed (its channel went): the object is gone then.
bool SignalWindow::SetFrozen(bool frozen) {
    const LiveSignal::Change change = live_.SetFrozen(frozen);
    // Set before Apply, which may delete the object.
    if (freeze_) ::SetWindowTextW(freeze_, platform::win32::Widen(frozen ? kRunText : kFreezeText).c_str());
    if (!Apply(change)) return false;
    // The frozen mark in the text changes even when Apply had nothing new to show, so the repaint
    // is asked for here as well.
    if (window_) ::InvalidateRect(window_, nullptr, FALSE);
    return true;
}

bool SignalWindow::ChooseTimeBase(unsigned milliseconds) {
    return Apply(live_.ChooseTimeBase(milliseconds));
}

// Each handler that can close the window is followed by a return when it says false, since the
// focus step below reads window_.
void SignalWindow::OnCommand(WPARAM wParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kTimeBaseId && code == CBN_SELCHANGE) {
        const LRESULT at = ::SendMessageW(timeBase_, CB_GETCURSEL, 0, 0);
        if (at != CB_ERR &&
            !ChooseTimeBase(static_cast<unsigned>(::SendMessageW(timeBase_, CB_GETITEMDATA, static_cast<WPARAM>(at), 0))))
            return;
    }
    if (id == kFreezeId && code == BN_CLICKED && !SetFrozen(!live_.Frozen())) return;
    // The focus goes back when the list closes, not at a change of selection, which the arrow keys
    // also cause while the list is still open.
    if ((id == kTimeBaseId && code == CBN_CLOSEUP) || (id == kFreezeId && code == BN_CLICKED))
        if (window_) ::SetFocus(window_);
}

// True when the key is the window's.
bool SignalWindow::OnKey(WPARAM key) {
    switch (key) {
        // Posted, not sent, so that the window is destroyed from the message loop and not inside
        // this key's handling.
        case VK_ESCAPE:
            ::PostMessageW(window_, WM_CLOSE, 0, 0);
            return true;
        case VK_SPACE:
            // The result can be dropped here and below: nothing of the object is used after the
            // call.
            SetFrozen(!live_.Frozen());
            return true;
        case VK_ADD:
        case VK_OEM_PLUS:
        case VK_SUBTRACT:
        case VK_OEM_MINUS:
            // Steps from the time base on show, not from the list's selection. Both the keypad's
            // keys and the main keyboard's count.
            ChooseTimeBase(NextTimeBaseMs(live_.Shown().timeBaseMs, key == VK_ADD || key == VK_OEM_PLUS ? 1 : -1));
            return true;
        default:
            return false;
    }
}

// Runs the same layout as the painting, without drawing. A DC is needed because the height of the
// text lines decides where the plots begin.
RECT SignalWindow::TraceArea() const {
    RECT client{};
    ::GetClientRect(window_, &client);
    HDC dc = ::GetDC(window_);
    const RECT area = PlaceSignalPicture(dc, client, PictureTop(), DialogFont(window_), live_.Shown(), live_.Frozen()).traces;
    ::ReleaseDC(window_, dc);
    return area;
}

RECT SignalWindow::SpectrumArea() const {
    RECT client{};
    ::GetClientRect(window_, &client);
    HDC dc = ::GetDC(window_);
    const RECT area = PlaceSignalPicture(dc, client, PictureTop(), DialogFont(window_), live_.Shown(), live_.Frozen()).spectrum;
    ::ReleaseDC(window_, dc);
    return area;
}

// Also null for a window of the class whose user data is not yet set or already cleared by
// WM_NCDESTROY.
SignalWindow* SignalWindow::Of(HWND window) {
    if (!window || !OfSignalClass(window)) return nullptr;
    return reinterpret_cast<SignalWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

// May run more than once: CloseSignalWindows calls it, and WM_DESTROY then calls it again. With
// onClosed_ cleared, the later WM_DESTROY has nobody to tell.
void SignalWindow::Detach() {
    if (window_) ::KillTimer(window_, kRefreshTimer);
    live_.Detach();
    onClosed_ = nullptr;
}

// The object may be deleted on return, so a caller must not use it again without asking Of for the
// window.
void SignalWindow::Refresh() {
    Apply(live_.Take());
}

bool SignalWindow::Apply(LiveSignal::Change change) {
    switch (change) {
        case LiveSignal::Change::ChannelGone:
            // The object goes with its window (WM_NCDESTROY): nothing of it is touched after this.
            Detach();
            if (window_) ::DestroyWindow(window_);
            return false;
        case LiveSignal::Change::Shown:
            // The list follows the snapshot, so a time base that was set elsewhere shows here too.
            if (timeBase_) ShowTimeBase();
            if (window_) ::InvalidateRect(window_, nullptr, FALSE);
            return true;
        case LiveSignal::Change::None:
            return true;
    }
    return true;
}

LRESULT CALLBACK SignalWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // window_ is set before CreateWindowExW returns, so messages sent during creation already
        // find a complete object.
        auto* self =
            static_cast<SignalWindow*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<SignalWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, arrive before WM_NCCREATE and have no object yet.
    if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
    // WM_NCDESTROY is the last message of a window, so the object may go below; from there on only
    // the parameters are used.
    if (message != WM_NCDESTROY) return self->OnMessage(message, wParam, lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
    // Until Open hands it over the object is Open's.
    if (self->ownedByWindow_) delete self;
    return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT SignalWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            if (wParam == kRefreshTimer) Refresh();
            return 0;
        case WM_ERASEBKGND:  // the picture covers the whole client area
            return 1;
        case WM_COMMAND:
            OnCommand(wParam);
            return 0;
        case WM_KEYDOWN:
            // False means that the key did nothing, so the object is still there for the default
            // handling.
            if (OnKey(wParam)) return 0;
            return ::DefWindowProcW(window_, message, wParam, lParam);
        case WM_CHAR:  // the keys above also come as characters; they are handled
            return 0;
        case WM_PAINT:
            Paint();
            return 0;
        // Draws straight into the caller's DC, given in wParam, with the same painter, so a
        // capture of the window matches the screen.
        case WM_PRINTCLIENT: {
            RECT client{};
            ::GetClientRect(window_, &client);
            PaintSignal(reinterpret_cast<HDC>(wParam), client, PictureTop(), DialogFont(window_), live_.Shown(), live_.Frozen());
            return 0;
        }
        case WM_DESTROY:
            OnDestroyed();
            return 0;
        default:
            // WM_CLOSE ends up here too: the default handling destroys the window, which brings
            // WM_DESTROY and then WM_NCDESTROY.
            return ::DefWindowProcW(window_, message, wParam, lParam);
    }
}

// Drawn off screen and copied whole, so that a repaint never flickers.
void SignalWindow::Paint() {
    PAINTSTRUCT paint;
    HDC screen = ::BeginPaint(window_, &paint);
    RECT client{};
    ::GetClientRect(window_, &client);
    HDC memory = ::CreateCompatibleDC(screen);
    // Made compatible with the screen, as a fresh memory DC holds a monochrome bitmap and would
    // give another one. A minimised window has an empty client area, hence at least 1 by 1.
    HBITMAP bitmap =
        ::CreateCompatibleBitmap(screen, std::max<int>(client.right, 1), std::max<int>(client.bottom, 1));
    HFONT font = DialogFont(window_);
    if (memory && bitmap) {
        // The earlier bitmap goes back before the cleanup, since a bitmap still selected into a DC
        // cannot be deleted.
        HGDIOBJ previous = ::SelectObject(memory, bitmap);
        PaintSignal(memory, client, PictureTop(), font, live_.Shown(), live_.Frozen());
        ::BitBlt(screen, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        ::SelectObject(memory, previous);
    } else {
        // Without an off-screen bitmap the picture is drawn directly; it may flicker but is
        // complete.
        PaintSignal(screen, client, PictureTop(), font, live_.Shown(), live_.Frozen());
    }
    if (bitmap) ::DeleteObject(bitmap);
    if (memory) ::DeleteDC(memory);
    ::EndPaint(window_, &paint);
}

void SignalWindow::OnDestroyed() {
    ::KillTimer(window_, kRefreshTimer);
    // Moved out first, because Detach clears onClosed_. The call comes last, when the timer and
    // the live signal are already off. After an earlier Detach it is empty and nothing is called.
    std::function<void()> closed = std::move(onClosed_);
    Detach();
    if (closed) closed();
}

// Returns a copy of the handles, so callers can destroy windows while they walk through it. The
// sort is needed because the enumeration does not follow the order of opening.
std::vector<HWND> SignalWindowsOf(HWND dialog) {
    Owned owned{dialog, {}};
    if (!dialog) return {};
    ::EnumThreadWindows(::GetWindowThreadProcessId(dialog, nullptr), &CollectOwned,
                        reinterpret_cast<LPARAM>(&owned));
    std::sort(owned.windows.begin(), owned.windows.end(), [](HWND a, HWND b) {
        return ::GetWindowLongPtrW(a, kSerialOffset) < ::GetWindowLongPtrW(b, kSerialOffset);
    });
    return owned.windows;
}

// One channel can have several views, so the loop goes on after a match. Detach comes before
// DestroyWindow, or WM_DESTROY would call onClosed_.
void CloseSignalWindowsOf(HWND dialog, uint32_t board, uint32_t address) {
    for (HWND window : SignalWindowsOf(dialog)) {
        SignalWindow* view = SignalWindow::Of(window);
        if (!view || !view->Shows(board, address)) continue;
        view->Detach();
        ::DestroyWindow(window);
    }
}

// The class can only be unregistered when none of its windows is left. While another dialog of the
// module still has views the call fails, and the class stays for them.
void CloseSignalWindows(HWND dialog) {
    if (!dialog) return;
    for (HWND window : SignalWindowsOf(dialog)) {
        if (SignalWindow* view = SignalWindow::Of(window)) view->Detach();
        ::DestroyWindow(window);
    }
    ::UnregisterClassW(SignalWindow::kClassName, ModuleOf(dialog));
}

}  // namespace tirm_win32
