/*
 * Operates the calibration dialog from inside its own process and reports what it shows as plain
 * values. Windows are searched for by class, caption and owner at the time of a call, so a missing
 * dialog, row or box gives an empty or false result. Rows and signal views belong to the dialog
 * thread: ProbeTree puts ProbeProc in front of the tree's window procedure, and a sent message
 * makes it fill the caller's vector there. Clicks and keys are mostly posted, since their handlers
 * may open a box that waits for an answer; AwaitPostedInput then gives the thread time to reach
 * them.
 */
#include "dialog_probe.h"

#include <algorithm>
#include <atomic>
#include <functional>

#include "png_file.h"
#include "signal_window.h"
#include "summary_box.h"
#include "template_ids.h"
#include "dialog/tirm_dialog.h"
#include "dialog/tree_node.h"
#include "wide_text.h"
#include "win32_headers.h"

namespace tirm_win32_probe {

namespace {

using platform::win32::Narrow;
using platform::win32::Widen;

// Dialog() compares the whole caption, so this text has to change together with the dialog's own
// caption, or no dialog is found.
constexpr wchar_t kDialogCaption[] = L"Калибровка TIRM 1.0.11.1190";
// The system's class for dialogs, shared by message boxes; caption and owner tell them apart.
constexpr wchar_t kDialogClass[] = L"#32770";
constexpr wchar_t kMenuClass[] = L"#32768";
constexpr UINT kMenuOfWindow = 0x01E1;  // MN_GETHMENU: a pop-up menu window's menu
// Holds the tree's former window procedure; its presence also marks a tree that is already probed.
constexpr wchar_t kNextProcProperty[] = L"ExtTirmProbeNext";
constexpr int kBoxTextId = 0xFFFF;  // the static text of a message box
// A picture is looked at again at most this often, this far apart, until it stays the same.
constexpr int kPictureLooks = 40;
// With 40 looks a picture that never settles is given up after about 2 seconds.
constexpr DWORD kPictureLookGapMs = 50;

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

// Asks the window's own thread for the text and waits for it, so a busy thread holds this up;
// CaptionOf avoids that for the searches.
std::wstring TextOf(HWND window) {
    int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

// A top-level window's caption as the system keeps it, without a message to the window's thread
// (which may be busy creating that very window).
std::wstring CaptionOf(HWND window) {
    // Room for 255 characters and the terminating null; a longer caption is cut.
    wchar_t text[256] = {};
    int length = ::InternalGetWindowText(window, text, 256);
    return std::wstring(text, static_cast<size_t>(std::max(length, 0)));
}

bool OfThisProcess(HWND window) {
    // Stays 0 when the window is gone by now, which is not this process's id.
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    return process == ::GetCurrentProcessId();
}

// Carries a search through EnumWindows. It only refers to the caller's predicate, so it must not
// outlive the FindTopLevel call.
struct Search {
    const std::function<bool(HWND)>& match;
    HWND found = nullptr;
};

BOOL CALLBACK OnTopLevel(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    // The cheap tests come first, and the predicate sees only visible windows of this process.
    // TRUE continues the enumeration, FALSE below ends it at the first match.
    if (!OfThisProcess(window) || !::IsWindowVisible(window) || !search->match(window)) return TRUE;
    search->found = window;
    return FALSE;
}

HWND FindTopLevel(const std::function<bool(HWND)>& match) {
    Search search{match};
    ::EnumWindows(&OnTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A dialog that is created but still hidden is not found, because the search passes over invisible
// windows.
HWND Dialog() {
    return FindTopLevel(
        [](HWND w) { return ClassOf(w) == kDialogClass && CaptionOf(w) == kDialogCaption; });
}

HWND Tree() {
    HWND dialog = Dialog();
    return dialog ? ::GetDlgItem(dialog, IDC_TREE_ID) : nullptr;
}

// The box that takes input now: owned by the dialog, enabled (an inner box disables the outer),
// modal (not the summary box).
HWND OpenBox() {
    HWND dialog = Dialog();
    if (!dialog) return nullptr;
    return FindTopLevel([dialog](HWND w) {
        return w != dialog && ClassOf(w) == kDialogClass && ::GetWindow(w, GW_OWNER) == dialog &&
               ::IsWindowEnabled(w) && !tirm_win32::SummaryBox::IsSummaryBox(w);
    });
}

bool IsSummaryBoxOf(HWND dialog, HWND window) {
    return dialog && ::GetWindow(window, GW_OWNER) == dialog && tirm_win32::SummaryBox::IsSummaryBox(window);
}

HWND OpenSummaryBox() {
    HWND dialog = Dialog();
    return dialog ? FindTopLevel([dialog](HWND w) { return IsSummaryBoxOf(dialog, w); }) : nullptr;
}

// Unlike OpenSummaryBox this goes on after a match, so that a second box standing at the same time
// would be reported too.
BOOL CALLBACK OnSummaryBox(HWND window, LPARAM context) {
    auto* boxes = reinterpret_cast<std::vector<HWND>*>(context);
    if (OfThisProcess(window) && ::IsWindowVisible(window) && IsSummaryBoxOf(Dialog(), window))
        boxes->push_back(window);
    return TRUE;
}

HWND OpenMenuWindow() {
    return FindTopLevel([](HWND w) { return ClassOf(w) == kMenuClass; });
}

Rect RectOf(const RECT& rect) {
    return Rect{rect.left, rect.top, rect.right, rect.bottom};
}

// The button drawn as the default one (the one Enter presses); else the one the box names.
int DefaultButtonId(HWND box) {
    // The default style moves to the button that has the focus, so it is looked for before the id
    // the box was given at the start.
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) == L"Button" && (::GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return ::GetDlgCtrlID(child);
    LRESULT named = ::SendMessageW(box, DM_GETDEFID, 0, 0);
    // The high word tells whether there is a default id at all; 0 becomes "no default button" in
    // DefaultButtonOf.
    return HIWORD(named) == DC_HASDEFID ? LOWORD(named) : 0;
}

std::optional<BoxButton> DefaultButtonOf(HWND box) {
    switch (DefaultButtonId(box)) {
        case IDOK:
            return BoxButton::Ok;
        case IDCANCEL:
            return BoxButton::Cancel;
        case IDYES:
            return BoxButton::Yes;
        case IDNO:
            return BoxButton::No;
        default:
            return std::nullopt;
    }
}

// Message boxes and the summary box keep their text under different ids, so the caller names it; a
// box without that control gives an empty text.
ShownBox ShownBoxOf(HWND box, int textId) {
    ShownBox shown{Narrow(CaptionOf(box)), {}, DefaultButtonOf(box)};
    if (HWND text = ::GetDlgItem(box, textId)) shown.text = Narrow(TextOf(text));
    return shown;
}

void PostKey(HWND window, int virtualKey) {
    // Bits of a key message: a repeat count of 1, bit 30 for "was down before", bit 31 for "being
    // released". The release is thus 0xC0000001, and the press has bit 30 clear, so that an open
    // box does not take it for a held key's repeat.
    const LPARAM once = 1, released = (LPARAM{1} << 30) | (LPARAM{1} << 31);
    ::PostMessageW(window, WM_KEYDOWN, static_cast<WPARAM>(virtualKey), once);
    ::PostMessageW(window, WM_KEYUP, static_cast<WPARAM>(virtualKey), once | released);
}

// The rows, read on the dialog thread (the tree's own thread) through a message that the
// probe's subclass of the tree answers there: the status texts are the model's.
UINT RowsMessage() {
    // A registered number does not collide with the tree control's own messages, as one picked by
    // hand could. It is asked for once and kept.
    static const UINT message = ::RegisterWindowMessageW(L"ExtTirmProbeRows");
    return message;
}

// The open views, read on the dialog thread through the same subclass.
UINT ViewsMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"ExtTirmProbeSignalViews");
    return message;
}

// Selects the item (lParam) with the focus in the tree, on the dialog thread.
UINT FocusRowMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"ExtTirmProbeFocusRow");
    return message;
}

// Posted after input, it tells that the dialog thread has handled what was posted before it.
UINT HandledMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"ExtTirmProbeHandled");
    return message;
}
// Written by ProbeProc on the dialog thread and read by the waiting caller, hence atomic.
std::atomic<LPARAM> g_handled{0};

// Posts the marker behind the input and waits a while for the dialog thread to reach it: the
// input's handler may open a box and wait for an answer.
void AwaitPostedInput(HWND tree) {
    static LPARAM serial = 0;
    // Each wait has a number of its own, so a marker from an earlier wait that arrives late is not
    // taken for this one.
    const LPARAM marker = ++serial;
    if (!::PostMessageW(tree, HandledMessage(), 0, marker)) return;
    // At most 500 looks 10 ms apart, about 5 seconds. The caller is not told whether the marker
    // came, so a true result of the input functions means posted, not handled.
    for (int look = 0; look < 500 && g_handled.load() != marker; ++look) ::Sleep(10);
}

// Runs inside ProbeProc on the dialog thread, so the views' own handlers cannot run while their
// data is copied.
void ReadViews(HWND dialog, std::vector<SignalView>& views) {
    for (HWND window : tirm_win32::SignalWindowsOf(dialog)) {
        const tirm_win32::SignalWindow* view = tirm_win32::SignalWindow::Of(window);
        // A window without a view behind it is left out, so positions in the result can differ
        // from those in SignalWindowsOf.
        if (!view) continue;
        const SignalSnapshot& shown = view->Shown();
        SignalView read;
        read.title = Narrow(TextOf(window));
        read.visible = ::IsWindowVisible(window) != FALSE;
        read.samples = shown.samples;
        // These are the lengths of the shown traces, not their values; the traces themselves are
        // not copied.
        read.traced = shown.differenceV.size();
        read.dc0V = shown.dc0V;
        read.dc1V = shown.dc1V;
        read.hasSpectrum = shown.hasSpectrum;
        read.peakHz = shown.peakHz;
        read.peakV = shown.peakV;
        read.verdict = shown.sineCheckText;
        read.timeBaseMs = shown.timeBaseMs;
        read.screenSamples = shown.screen0V.size();
        read.triggered = shown.trigger != TriggerSource::FreeRunning;
        read.spectrumSamples = shown.spectrumSamples;
        read.frozen = view->Frozen();
        RECT frame{};
        ::GetWindowRect(window, &frame);
        read.frame = {frame.left, frame.top, frame.right, frame.bottom};
        const RECT traces = view->TraceArea(), spectrum = view->SpectrumArea();
        read.traces = {traces.left, traces.top, traces.right, traces.bottom};
        read.spectrum = {spectrum.left, spectrum.top, spectrum.right, spectrum.bottom};
        views.push_back(std::move(read));
    }
}

// Writes a row before its children and the children before the next sibling. A root A with child
// B, followed by a root C, gives A, B, C with depths 0, 1, 0; ItemOfRow counts in the same order.
void ReadRows(HWND tree, HTREEITEM first, int depth, std::vector<TreeRow>& rows) {
    for (HTREEITEM item = first; item; item = TreeView_GetNextSibling(tree, item)) {
        wchar_t text[256] = {};
        TVITEMW tv{};
        tv.mask = TVIF_TEXT | TVIF_STATE | TVIF_PARAM | TVIF_HANDLE;
        tv.hItem = item;
        tv.stateMask = TVIS_STATEIMAGEMASK;
        tv.pszText = text;
        tv.cchTextMax = 256;
        TreeView_GetItem(tree, &tv);
        TreeRow row;
        row.depth = depth;
        row.text = Narrow(text);
        // A tree view keeps the check box as a state image: 1 is unchecked, 2 is checked. A row
        // without a box therefore counts as unchecked.
        row.checked = (tv.state & TVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
        const auto* node = reinterpret_cast<const TreeNode*>(tv.lParam);
        // A row without a node or without a channel keeps an empty status.
        if (const ChannelRecord* channel = node ? node->Channel() : nullptr)
            row.status = CTIRMDlg::ChannelStatusOf(*channel).text;
        rows.push_back(std::move(row));
        ReadRows(tree, TreeView_GetChild(tree, item), depth + 1, rows);
    }
}

// Stands in front of the tree's window procedure on the dialog thread. It answers the four
// registered messages itself and hands the others on, so the tree behaves as before.
LRESULT CALLBACK ProbeProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam) {
    // Read before the WM_NCDESTROY branch removes the property, so that this last message can
    // still be passed on.
    auto next = reinterpret_cast<WNDPROC>(::GetPropW(tree, kNextProcProperty));
    if (message == RowsMessage()) {
        // The pointer is the caller's own vector; it stays valid because the caller waits in
        // SendMessageW until this returns.
        ReadRows(tree, TreeView_GetRoot(tree), 0, *reinterpret_cast<std::vector<TreeRow>*>(lParam));
        return 1;
    }
    if (message == HandledMessage()) {
        g_handled.store(lParam);
        return 1;
    }
    if (message == ViewsMessage()) {
        ReadViews(::GetParent(tree), *reinterpret_cast<std::vector<SignalView>*>(lParam));
        return 1;
    }
    if (message == FocusRowMessage()) {
        ::SetFocus(tree);
        TreeView_SelectItem(tree, reinterpret_cast<HTREEITEM>(lParam));
        // SetFocus works only on the thread that owns the window, which is why this is a message.
        // The answer is nonzero only when both focus and selection took, and PressEnterOnTreeRow
        // types nothing otherwise.
        return ::GetFocus() == tree && TreeView_GetSelection(tree) == reinterpret_cast<HTREEITEM>(lParam);
    }
    // The window's last message: the former procedure is put back and the property removed before
    // the handle goes.
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(next));
        ::RemovePropW(tree, kNextProcProperty);
    }
    return next ? ::CallWindowProcW(next, tree, message, wParam, lParam)
                : ::DefWindowProcW(tree, message, wParam, lParam);
}

void ProbeTree(HWND tree) {
    // A second installation would store ProbeProc as its own successor, and it would then call
    // itself without end.
    if (::GetPropW(tree, kNextProcProperty)) return;
    // The property is set before the procedure is exchanged: the dialog thread may handle a
    // message right after the exchange, and ProbeProc needs the successor by then.
    LONG_PTR next = ::GetWindowLongPtrW(tree, GWLP_WNDPROC);
    ::SetPropW(tree, kNextProcProperty, reinterpret_cast<HANDLE>(next));
    ::SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ProbeProc));
}

HTREEITEM ItemOfRow(HWND tree, size_t row) {
    // Depth first, as ReadRows goes.
    size_t index = 0;
    HTREEITEM item = TreeView_GetRoot(tree);
    while (item) {
        if (index++ == row) return item;
        if (HTREEITEM child = TreeView_GetChild(tree, item)) {
            item = child;
            continue;
        }
        while (item && !TreeView_GetNextSibling(tree, item)) item = TreeView_GetParent(tree, item);
        // After a leaf the loop above climbs to the nearest ancestor that has a next sibling. At
        // the end of the tree the climb reaches null, and a row number past the last row gives
        // null.
        if (item) item = TreeView_GetNextSibling(tree, item);
    }
    return nullptr;
}

// The row's item and its text's rectangle, scrolled into view; false when there is no such row.
bool RowText(HWND tree, size_t row, HTREEITEM& item, RECT& text) {
    item = tree ? ItemOfRow(tree, row) : nullptr;
    if (!item) return false;
    // The rectangle can be had only for a visible item; this opens closed parents and scrolls as
    // needed, so the tree on the screen may change.
    TreeView_EnsureVisible(tree, item);
    return TreeView_GetItemRect(tree, item, &text, TRUE) != FALSE;
}

LPARAM CentreOf(const RECT& rect) {
    // Packed as mouse messages expect it, x in the low word: a text from (20, 40) to (60, 56)
    // gives (40, 48).
    return MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

HWND ControlOfText(const std::string& text) {
    HWND dialog = Dialog();
    if (!dialog) return nullptr;
    std::wstring wanted = Widen(text);
    // Check boxes and push buttons share the class Button. The whole text has to match, and the
    // first such child wins.
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) == L"Button" && TextOf(child) == wanted) return child;
    return nullptr;
}

int ButtonId(BoxButton button) {
    switch (button) {
        case BoxButton::Ok:
            return IDOK;
        case BoxButton::Cancel:
            return IDCANCEL;
        case BoxButton::Yes:
            return IDYES;
        case BoxButton::No:
            return IDNO;
    }
    return IDOK;
}

// The screen's pixels in the rectangle, RGB, top row first.
std::optional<std::vector<uint8_t>> ScreenPixels(const RECT& rect) {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return std::nullopt;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = bitmap != nullptr;
    if (ok) {
        HGDIOBJ previous = ::SelectObject(memory, bitmap);
        // GDI may still hold the copy in its batch when BitBlt returns; the flush completes it
        // before the bits are read directly.
        ok = ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
        ::GdiFlush();
        ::SelectObject(memory, previous);
    }
    std::vector<uint8_t> rgb;
    if (ok) {
        // Rows of a DIB are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and a stride
        // of 16.
        size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
        rgb.reserve(static_cast<size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y) {
            const auto* row = static_cast<const uint8_t*>(bits) + stride * static_cast<size_t>(y);
            // The bitmap stores blue, green, red; the order is turned round here.
            for (int x = 0; x < width; ++x) rgb.insert(rgb.end(), {row[x * 3 + 2], row[x * 3 + 1], row[x * 3]});
        }
    }
    // The bits belong to the bitmap, so it is deleted only after they have been copied.
    if (bitmap) ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    if (!ok) return std::nullopt;
    return rgb;
}

}  // namespace

// Ends an enumeration at its first window.
static BOOL CALLBACK OnNoWindow(HWND, LPARAM) {
    return FALSE;
}

// Both calls are made only for their effect; their results are dropped.
void ConnectToTheWindowSystem() {
    ::GetSystemMetrics(SM_CXSCREEN);
    ::EnumWindows(&OnNoWindow, 0);
}

ForegroundWindow::ForegroundWindow() {
    window_ = ::CreateWindowExW(0, L"STATIC", L"foreground", WS_POPUP | WS_VISIBLE, 0, 0, 64, 64, nullptr,
                                nullptr, ::GetModuleHandleW(nullptr), nullptr);
    // The creating thread need not have a message loop, so the messages that creating and showing
    // the window queued are handled here.
    Pump();
}

ForegroundWindow::~ForegroundWindow() {
    // A window can be destroyed only by the thread that created it, so the object has to end on
    // the thread it was made on.
    if (window_) ::DestroyWindow(static_cast<HWND>(window_));
}

bool ForegroundWindow::Take() {
    HWND window = static_cast<HWND>(window_);
    if (!window) return false;
    ::SetForegroundWindow(window);
    Pump();
    // The system may refuse a change of the foreground, so the answer is what really stands in
    // front afterwards.
    return ::GetForegroundWindow() == window;
}

void ForegroundWindow::Pump() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
}

bool BringDialogToTheFront() {
    HWND dialog = Dialog();
    return dialog && ::SetForegroundWindow(dialog) && ::GetForegroundWindow() == dialog;
}

bool DialogShown() {
    return Dialog() != nullptr;
}

// Real mouse input, unlike the posted clicks below: it moves the pointer and goes to whatever
// window lies at that point, so the dialog must not be covered there.
bool ClickIntoTheDialog() {
    HWND tree = Tree();
    if (!tree) return false;
    RECT rect{};
    ::GetWindowRect(tree, &rect);
    const int x = rect.left + 12, y = rect.top + 12;
    const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN), screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
    INPUT inputs[3] = {};
    for (INPUT& input : inputs) {
        input.type = INPUT_MOUSE;
        // Absolute positions run over 65536 steps per screen side; adding half the width softens
        // the loss of the division. On a screen 1920 wide, x = 100 gives (6553600 + 960) / 1920 =
        // 3413.
        input.mi.dx = (x * 65536 + screenWidth / 2) / screenWidth;
        input.mi.dy = (y * 65536 + screenHeight / 2) / screenHeight;
        input.mi.dwFlags = MOUSEEVENTF_ABSOLUTE;
    }
    // The move comes first, so that the press and the release happen at the new place.
    inputs[0].mi.dwFlags |= MOUSEEVENTF_MOVE;
    inputs[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
    inputs[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
    return ::SendInput(3, inputs, sizeof inputs[0]) == 3;
}

std::optional<SummaryBoxPlace> SummaryBoxStanding() {
    HWND dialog = Dialog();
    HWND box = OpenSummaryBox();
    if (!dialog || !box) return std::nullopt;
    SummaryBoxPlace place;
    // Goes down from the topmost window and stops at whichever of the two comes first; meeting the
    // box first means it stands above the dialog.
    for (HWND w = ::GetWindow(dialog, GW_HWNDFIRST); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
        if (w == box) place.aboveTheDialog = true;
        if (w == box || w == dialog) break;
    }
    RECT client{};
    ::GetClientRect(box, &client);
    POINT origin{0, 0};
    ::ClientToScreen(box, &origin);
    // The strip left of the icon, a few pixels wide, over the client area's height.
    const RECT strip{origin.x + 1, origin.y + 1, origin.x + 4, origin.y + client.bottom - 1};
    std::optional<std::vector<uint8_t>> pixels = ScreenPixels(strip);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    const uint8_t want[3] = {GetRValue(face), GetGValue(face), GetBValue(face)};
    // Starts as true once pixels were read; a single pixel in the strip of another colour than the
    // button face makes it false, as when the box is covered or not painted yet.
    place.onTheScreen = pixels && !pixels->empty();
    for (size_t i = 0; pixels && i + 2 < pixels->size(); i += 3)
        if ((*pixels)[i] != want[0] || (*pixels)[i + 1] != want[1] || (*pixels)[i + 2] != want[2])
            place.onTheScreen = false;
    return place;
}

std::vector<TreeRow> TreeRows() {
    std::vector<TreeRow> rows;
    HWND tree = Tree();
    if (!tree) return rows;
    // Has to come before the message: without ProbeProc the tree does not know it, and the rows
    // would stay empty.
    ProbeTree(tree);
    ::SendMessageW(tree, RowsMessage(), 0, reinterpret_cast<LPARAM>(&rows));
    return rows;
}

bool ClickTreeCheckBox(size_t row) {
    HWND tree = Tree();
    HTREEITEM item = nullptr;
    RECT text{};
    if (!RowText(tree, row, item, text)) return false;
    int y = (text.top + text.bottom) / 2;
    // The box lies left of the text: its columns are those the tree's hit test calls the state icon.
    int first = -1, last = -1;
    // Goes left from the text, at most 48 pixels. With the text at 60 and the box at 41 to 56,
    // last becomes 56 and first 41, and the click goes to column 48. The first column beyond the
    // box ends the search.
    for (int x = text.left - 1; x >= std::max<int>(0, text.left - 48); --x) {
        TVHITTESTINFO hit{};
        hit.pt = {x, y};
        TreeView_HitTest(tree, &hit);
        bool onBox = hit.hItem == item && (hit.flags & TVHT_ONITEMSTATEICON);
        if (onBox) {
            if (last < 0) last = x;
            first = x;
        } else if (last >= 0) {
            break;
        }
    }
    // No column belonged to a box: the row has none.
    if (last < 0) return false;
    LPARAM at = MAKELPARAM((first + last) / 2, y);
    ::PostMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(tree, WM_LBUTTONUP, 0, at);
    // True means that the click was posted; the check may change later, when the dialog thread
    // handles it.
    return true;
}

bool TypeIntoControl(int id, const std::string& characters, bool overTheText) {
    HWND dialog = Dialog();
    HWND control = dialog ? ::GetDlgItem(dialog, id) : nullptr;
    if (!control) return false;
    // Selects the whole text, so that the first character replaces it; without this the characters
    // go in at the caret.
    if (overTheText) ::SendMessageW(control, EM_SETSEL, 0, -1);
    // Sent, not posted: when this returns, the control has handled each character and the dialog
    // the notifications that came of it.
    for (wchar_t c : Widen(characters)) ::SendMessageW(control, WM_CHAR, c, 1);
    return true;
}

std::optional<std::string> ControlTextOf(int id) {
    HWND dialog = Dialog();
    HWND control = dialog ? ::GetDlgItem(dialog, id) : nullptr;
    // No value means that the control is missing, which a caller can tell from an empty text.
    if (!control) return std::nullopt;
    return Narrow(TextOf(control));
}

std::vector<uint32_t> TreeCheckBoxColours(size_t row) {
    std::vector<uint32_t> colours;
    HWND tree = Tree();
    HTREEITEM item = nullptr;
    RECT text{};
    if (!RowText(tree, row, item, text)) return colours;
    const int y = (text.top + text.bottom) / 2;
    int first = -1, last = -1;
    // The same search for the box's columns as in ClickTreeCheckBox; it ends at the first column
    // left of the box.
    for (int x = text.left - 1; x >= std::max<int>(0, text.left - 48); --x) {
        TVHITTESTINFO hit{};
        hit.pt = {x, y};
        TreeView_HitTest(tree, &hit);
        if (hit.hItem == item && (hit.flags & TVHT_ONITEMSTATEICON)) {
            if (last < 0) last = x;
            first = x;
        } else if (last >= 0) {
            break;
        }
    }
    if (last < 0) return colours;
    ::RedrawWindow(tree, nullptr, nullptr, RDW_UPDATENOW);
    // The right edge of a rectangle is exclusive, hence last + 1. The height is that of the text,
    // so the colours include what lies above and below the box.
    POINT topLeft{first, text.top}, bottomRight{last + 1, text.bottom};
    ::ClientToScreen(tree, &topLeft);
    ::ClientToScreen(tree, &bottomRight);
    std::optional<std::vector<uint8_t>> rgb = ScreenPixels(RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y});
    if (!rgb) return colours;
    // Three bytes become one number 0xRRGGBB: 255, 128, 0 gives 0xFF8000.
    for (size_t i = 0; i + 2 < rgb->size(); i += 3)
        colours.push_back(uint32_t{(*rgb)[i]} << 16 | uint32_t{(*rgb)[i + 1]} << 8 | (*rgb)[i + 2]);
    return colours;
}

// A check box toggles at its own click; a push button's click is its command to the dialog.
bool ClickControl(const std::string& text) {
    HWND control = ControlOfText(text);
    // What an operator could not click is refused, since a posted command would reach the dialog
    // even from a hidden or disabled button.
    if (!control || !::IsWindowVisible(control) || !::IsWindowEnabled(control)) return false;
    LONG_PTR type = ::GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)
        return ::PostMessageW(::GetParent(control), WM_COMMAND,
                              MAKEWPARAM(::GetDlgCtrlID(control), BN_CLICKED), reinterpret_cast<LPARAM>(control));
    return ::PostMessageW(control, BM_CLICK, 0, 0);
}

std::optional<bool> ControlChecked(const std::string& text) {
    HWND control = ControlOfText(text);
    if (!control) return std::nullopt;
    return ::SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The button's command to its box, as its click sends it; then the box is waited for to close,
// so that the next look does not find it once more.
std::optional<ShownBox> PressBoxButton(BoxButton button) {
    HWND box = OpenBox();
    if (!box) return std::nullopt;
    // Read before the press, as the box is gone afterwards.
    ShownBox shown = ShownBoxOf(box, kBoxTextId);
    int id = ButtonId(button);
    HWND pressed = ::GetDlgItem(box, id);
    // The box has no such button: nothing is pressed, and the caller still learns what the box
    // shows.
    if (!pressed) return shown;
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(pressed));
    // Waits up to about 10 seconds. What the box showed is returned even when it is still open
    // then.
    for (int look = 0; look < 1000 && ::IsWindow(box); ++look) ::Sleep(10);
    return shown;
}

std::string StepLine() {
    HWND dialog = Dialog();
    HWND line = dialog ? ::GetDlgItem(dialog, IDC_STEP_LINE_ID) : nullptr;
    return line ? Narrow(TextOf(line)) : std::string();
}

bool BoxOpen() {
    return OpenBox() != nullptr;
}

bool PostKeyToBox(int virtualKey, bool repeat) {
    HWND box = OpenBox();
    if (!box) return false;
    const LPARAM once = 1, wasDown = LPARAM{1} << 30;
    // With repeat, bit 30 marks the key as already down, which a message box takes for a held key
    // and drops. No release is posted.
    return ::PostMessageW(box, WM_KEYDOWN, static_cast<WPARAM>(virtualKey), repeat ? once | wasDown : once) != 0;
}

bool BringBoxToTheFront() {
    HWND box = OpenBox();
    return box && ::SetForegroundWindow(box) && ::GetForegroundWindow() == box;
}

// System-wide keyboard input for the window that has the focus, so the wanted window is brought to
// the front first. A key sent down stays down until it is sent up.
bool SendKey(int virtualKey, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(virtualKey);
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(static_cast<UINT>(virtualKey), MAPVK_VK_TO_VSC));
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    return ::SendInput(1, &input, sizeof input) == 1;
}

std::vector<ControlPlace> ControlPlaces() {
    std::vector<ControlPlace> places;
    HWND dialog = Dialog();
    if (!dialog) return places;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        // The frame is read in screen coordinates and then moved into the dialog's client area,
        // the rectangle being passed as its two corner points.
        RECT rect{};
        ::GetWindowRect(child, &rect);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        // The id is narrowed to a signed 16-bit number, so the id 0xFFFF of an unnamed static text
        // is reported as -1.
        places.push_back(ControlPlace{static_cast<short>(::GetDlgCtrlID(child)), Narrow(ClassOf(child)),
                                      Narrow(TextOf(child)), RectOf(rect)});
    }
    return places;
}

std::optional<DialogSizes> Sizes() {
    HWND dialog = Dialog();
    if (!dialog) return std::nullopt;
    // 552 x 298 is in dialog units; MapDialogRect turns it into pixels with the dialog's own font,
    // to be set against the client area in the result.
    RECT outer{}, client{}, units{0, 0, 552, 298};
    ::GetWindowRect(dialog, &outer);
    ::GetClientRect(dialog, &client);
    ::MapDialogRect(dialog, &units);
    return DialogSizes{outer.right - outer.left, outer.bottom - outer.top, client.right, client.bottom,
                       units.right, units.bottom};
}

bool ResizeDialog(int width, int height) {
    HWND dialog = Dialog();
    // The size is that of the whole frame, not of the client area; position, stacking order and
    // activation stay as they are.
    return dialog && ::SetWindowPos(dialog, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool OpenTreeMenu(size_t row, bool byKey) {
    HWND tree = Tree();
    HTREEITEM item = nullptr;
    RECT text{};
    if (!RowText(tree, row, item, text)) return false;
    if (byKey) {
        // The key carries no position and acts on the selected row, so the row is selected first;
        // the mouse click below carries its own place.
        TreeView_SelectItem(tree, item);
        PostKey(tree, VK_APPS);
        return true;
    }
    LPARAM at = CentreOf(text);
    ::PostMessageW(tree, WM_RBUTTONDOWN, MK_RBUTTON, at);
    ::PostMessageW(tree, WM_RBUTTONUP, 0, at);
    // The menu opens only when the dialog thread handles the input, so OpenMenu may find nothing
    // right after this.
    return true;
}

std::optional<std::vector<MenuEntry>> OpenMenu() {
    HWND window = OpenMenuWindow();
    HMENU menu = window ? reinterpret_cast<HMENU>(::SendMessageW(window, kMenuOfWindow, 0, 0)) : nullptr;
    if (!menu) return std::nullopt;
    std::vector<MenuEntry> entries;
    for (int index = 0, count = ::GetMenuItemCount(menu); index < count; ++index) {
        wchar_t text[256] = {};
        ::GetMenuStringW(menu, static_cast<UINT>(index), text, 256, MF_BYPOSITION);
        UINT state = ::GetMenuState(menu, static_cast<UINT>(index), MF_BYPOSITION);
        // An entry counts as enabled when neither the grayed nor the disabled bit is set.
        entries.push_back(MenuEntry{Narrow(text), (state & (MF_GRAYED | MF_DISABLED)) == 0});
    }
    return entries;
}

bool ChooseMenuItem(size_t index) {
    HWND window = OpenMenuWindow();
    HMENU menu = window ? reinterpret_cast<HMENU>(::SendMessageW(window, kMenuOfWindow, 0, 0)) : nullptr;
    if (!menu) return false;
    // An index past the last entry closes the menu without a choice and still returns true.
    if (index >= static_cast<size_t>(std::max(::GetMenuItemCount(menu), 0))) {
        PostKey(window, VK_ESCAPE);
        return true;
    }
    // The first Down reaches entry 0, so entry 2 takes three of them before Enter.
    for (size_t step = 0; step <= index; ++step) PostKey(window, VK_DOWN);
    PostKey(window, VK_RETURN);
    return true;
}

std::vector<ShownBox> SummaryBoxes() {
    std::vector<HWND> windows;
    ::EnumWindows(&OnSummaryBox, reinterpret_cast<LPARAM>(&windows));
    std::vector<ShownBox> boxes;
    for (HWND box : windows) boxes.push_back(ShownBoxOf(box, IDC_SUMMARY_TEXT_ID));
    return boxes;
}

bool PostKeyToSummaryBox(int virtualKey) {
    HWND box = OpenSummaryBox();
    if (!box) return false;
    HWND focus = ::GetDlgItem(box, IDOK);
    // Posted, so that the key passes through the thread's loop, where TakeDialogMessage offers it
    // to the summary box. It is aimed at the OK button, or at the box itself when there is none.
    PostKey(focus ? focus : box, virtualKey);
    return true;
}

namespace {

// The window as the screen shows it, frame and all.
bool SaveWindowPicture(HWND window, const std::string& path) {
    if (!window) return false;
    // Rows changed at a quick pace are only invalidated until the dialog thread is idle: the
    // picture shows them painted (the paint is sent to the dialog thread and waited for). What a
    // window paints reaches the screen a little later: the picture is the first one that the
    // next look finds unchanged.
    ::RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT rect{};
    ::GetWindowRect(window, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    std::optional<std::vector<uint8_t>> picture = ScreenPixels(rect);
    // Each look is compared with the one before. A look that fails leaves no picture, which ends
    // the loop and makes the result false.
    for (int look = 0; picture && look < kPictureLooks; ++look) {
        ::Sleep(kPictureLookGapMs);
        std::optional<std::vector<uint8_t>> again = ScreenPixels(rect);
        if (again == picture) break;
        picture = std::move(again);
    }
    return picture && WritePng(path, static_cast<uint32_t>(width), static_cast<uint32_t>(height), *picture);
}

}  // namespace

bool SavePicture(const std::string& path, bool treeOnly) {
    return SaveWindowPicture(treeOnly ? Tree() : Dialog(), path);
}

bool PressEnterOnTreeRow(size_t row) {
    HWND tree = Tree();
    HTREEITEM item = tree ? ItemOfRow(tree, row) : nullptr;
    if (!item) return false;
    ProbeTree(tree);
    // Enter acts on the selected row of the focused tree, so nothing is typed unless both are in
    // place.
    if (!::SendMessageW(tree, FocusRowMessage(), 0, reinterpret_cast<LPARAM>(item))) return false;
    const LPARAM once = 1, released = (LPARAM{1} << 30) | (LPARAM{1} << 31) | 1;
    bool posted = ::PostMessageW(tree, WM_KEYDOWN, VK_RETURN, once) &&
                  ::PostMessageW(tree, WM_KEYUP, VK_RETURN, released);
    if (posted) AwaitPostedInput(tree);
    return posted;
}

bool DoubleClickTreeRow(size_t row) {
    HWND tree = Tree();
    HTREEITEM item = nullptr;
    RECT text{};
    if (!RowText(tree, row, item, text)) return false;
    const LPARAM place = CentreOf(text);
    ProbeTree(tree);
    // The system makes a double-click message only out of real input, so the whole sequence is
    // posted by hand: press, release, double-click, release.
    bool posted = ::PostMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, place) &&
                  ::PostMessageW(tree, WM_LBUTTONUP, 0, place) &&
                  ::PostMessageW(tree, WM_LBUTTONDBLCLK, MK_LBUTTON, place) &&
                  ::PostMessageW(tree, WM_LBUTTONUP, 0, place);
    if (posted) AwaitPostedInput(tree);
    return posted;
}

std::vector<SignalView> SignalViews() {
    std::vector<SignalView> views;
    HWND tree = Tree();
    if (!tree) return views;
    ProbeTree(tree);
    ::SendMessageW(tree, ViewsMessage(), 0, reinterpret_cast<LPARAM>(&views));
    return views;
}

bool CloseSignalView(size_t index) {
    std::vector<HWND> windows = tirm_win32::SignalWindowsOf(Dialog());
    if (index >= windows.size()) return false;
    HWND window = windows[index];
    // The command that the system menu's Close sends, so the view goes through its own closing.
    if (!::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0)) return false;
    for (int look = 0; look < 1000 && ::IsWindow(window); ++look) ::Sleep(10);
    // True only when the window is really gone, after a wait of at most about 10 seconds.
    return !::IsWindow(window);
}

size_t SignalWindowsOfProcess() {
    // EnumWindows needs a plain function, so the running count travels in its context argument.
    // Hidden views and those of any owner are counted, which also shows views left behind after
    // the dialog has closed.
    struct Count {
        static BOOL CALLBACK One(HWND window, LPARAM context) {
            *reinterpret_cast<size_t*>(context) +=
                OfThisProcess(window) && tirm_win32::SignalWindow::Of(window);
            return TRUE;
        }
    };
    size_t count = 0;
    ::EnumWindows(&Count::One, reinterpret_cast<LPARAM>(&count));
    return count;
}

Rect DialogFrame() {
    // Stays all zero when there is no dialog.
    RECT frame{};
    ::GetWindowRect(Dialog(), &frame);
    return {frame.left, frame.top, frame.right, frame.bottom};
}

bool PostKeyToSignalView(size_t index, int virtualKey) {
    std::vector<HWND> windows = tirm_win32::SignalWindowsOf(Dialog());
    if (index >= windows.size()) return false;
    PostKey(windows[index], virtualKey);
    // Messages posted to windows of one thread share a queue, so a marker posted to the tree is
    // reached after the key posted to the view.
    AwaitPostedInput(Tree());
    return true;
}

bool SaveSignalViewPicture(const std::string& path, size_t index) {
    std::vector<HWND> windows = tirm_win32::SignalWindowsOf(Dialog());
    return index < windows.size() && SaveWindowPicture(windows[index], path);
}

}  // namespace tirm_win32_probe
