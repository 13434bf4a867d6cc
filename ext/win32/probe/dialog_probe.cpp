#include "dialog_probe.h"

#include <algorithm>
#include <atomic>
#include <functional>

#include "png_file.h"
#include "signal_window.h"
#include "template_ids.h"
#include "tirm_dialog.h"
#include "tree_node.h"
#include "wide_text.h"
#include "win32_headers.h"

namespace tirm_win32_probe {

namespace {

using platform::win32::Narrow;
using platform::win32::Widen;

constexpr wchar_t kDialogCaption[] = L"Калибровка TIRM 1.0.11.1190";
constexpr wchar_t kDialogClass[] = L"#32770";
constexpr wchar_t kNextProcProperty[] = L"ExtTirmProbeNext";
constexpr int kBoxTextId = 0xFFFF;  // the static text of a message box

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

std::wstring TextOf(HWND window) {
    int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

// A top-level window's caption as the system keeps it, without a message to the window's thread
// (which may be busy creating that very window).
std::wstring CaptionOf(HWND window) {
    wchar_t text[256] = {};
    int length = ::InternalGetWindowText(window, text, 256);
    return std::wstring(text, static_cast<size_t>(std::max(length, 0)));
}

bool OfThisProcess(HWND window) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    return process == ::GetCurrentProcessId();
}

struct Search {
    const std::function<bool(HWND)>& match;
    HWND found = nullptr;
};

BOOL CALLBACK OnTopLevel(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    if (!OfThisProcess(window) || !::IsWindowVisible(window) || !search->match(window)) return TRUE;
    search->found = window;
    return FALSE;
}

HWND FindTopLevel(const std::function<bool(HWND)>& match) {
    Search search{match};
    ::EnumWindows(&OnTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND Dialog() {
    return FindTopLevel(
        [](HWND w) { return ClassOf(w) == kDialogClass && CaptionOf(w) == kDialogCaption; });
}

HWND Tree() {
    HWND dialog = Dialog();
    return dialog ? ::GetDlgItem(dialog, IDC_TREE_ID) : nullptr;
}

// The box that takes input now: owned by the dialog, enabled (an inner box disables the outer).
HWND OpenBox() {
    HWND dialog = Dialog();
    if (!dialog) return nullptr;
    return FindTopLevel([dialog](HWND w) {
        return w != dialog && ClassOf(w) == kDialogClass && ::GetWindow(w, GW_OWNER) == dialog &&
               ::IsWindowEnabled(w);
    });
}

// The rows, read on the dialog thread (the tree's own thread) through a message that the
// probe's subclass of the tree answers there: the status texts are the model's.
UINT RowsMessage() {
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
std::atomic<LPARAM> g_handled{0};

// Posts the marker behind the input and waits a while for the dialog thread to reach it: the
// input's handler may open a box and wait for an answer.
void AwaitPostedInput(HWND tree) {
    static LPARAM serial = 0;
    const LPARAM marker = ++serial;
    if (!::PostMessageW(tree, HandledMessage(), 0, marker)) return;
    for (int look = 0; look < 500 && g_handled.load() != marker; ++look) ::Sleep(10);
}

void ReadViews(HWND dialog, std::vector<SignalView>& views) {
    for (HWND window : tirm_win32::SignalWindowsOf(dialog)) {
        const tirm_win32::SignalWindow* view = tirm_win32::SignalWindow::Of(window);
        if (!view) continue;
        const SignalSnapshot& shown = view->Shown();
        SignalView read;
        read.title = Narrow(TextOf(window));
        read.visible = ::IsWindowVisible(window) != FALSE;
        read.samples = shown.samples;
        read.traced = shown.differenceV.size();
        read.dc0V = shown.dc0V;
        read.dc1V = shown.dc1V;
        read.hasSpectrum = shown.hasSpectrum;
        read.peakHz = shown.peakHz;
        read.peakV = shown.peakV;
        views.push_back(std::move(read));
    }
}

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
        row.checked = (tv.state & TVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
        const auto* node = reinterpret_cast<const TreeNode*>(tv.lParam);
        if (const ChannelRecord* channel = node ? node->Channel() : nullptr)
            row.status = CTIRMDlg::ChannelStatusOf(*channel).text;
        rows.push_back(std::move(row));
        ReadRows(tree, TreeView_GetChild(tree, item), depth + 1, rows);
    }
}

LRESULT CALLBACK ProbeProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam) {
    auto next = reinterpret_cast<WNDPROC>(::GetPropW(tree, kNextProcProperty));
    if (message == RowsMessage()) {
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
        return ::GetFocus() == tree && TreeView_GetSelection(tree) == reinterpret_cast<HTREEITEM>(lParam);
    }
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(next));
        ::RemovePropW(tree, kNextProcProperty);
    }
    return next ? ::CallWindowProcW(next, tree, message, wParam, lParam)
                : ::DefWindowProcW(tree, message, wParam, lParam);
}

void ProbeTree(HWND tree) {
    if (::GetPropW(tree, kNextProcProperty)) return;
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
        if (item) item = TreeView_GetNextSibling(tree, item);
    }
    return nullptr;
}

HWND ControlOfText(const std::string& text) {
    HWND dialog = Dialog();
    if (!dialog) return nullptr;
    std::wstring wanted = Widen(text);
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

}  // namespace

bool DialogShown() {
    return Dialog() != nullptr;
}

std::vector<TreeRow> TreeRows() {
    std::vector<TreeRow> rows;
    HWND tree = Tree();
    if (!tree) return rows;
    ProbeTree(tree);
    ::SendMessageW(tree, RowsMessage(), 0, reinterpret_cast<LPARAM>(&rows));
    return rows;
}

bool ClickTreeCheckBox(size_t row) {
    HWND tree = Tree();
    HTREEITEM item = tree ? ItemOfRow(tree, row) : nullptr;
    if (!item) return false;
    TreeView_EnsureVisible(tree, item);
    RECT text{};
    if (!TreeView_GetItemRect(tree, item, &text, TRUE)) return false;
    int y = (text.top + text.bottom) / 2;
    // The box lies left of the text: its columns are those the tree's hit test calls the state icon.
    int first = -1, last = -1;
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
    if (last < 0) return false;
    LPARAM at = MAKELPARAM((first + last) / 2, y);
    ::PostMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(tree, WM_LBUTTONUP, 0, at);
    return true;
}

// A check box toggles at its own click; a push button's click is its command to the dialog.
bool ClickControl(const std::string& text) {
    HWND control = ControlOfText(text);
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
    ShownBox shown{Narrow(CaptionOf(box)), {}};
    if (HWND text = ::GetDlgItem(box, kBoxTextId)) shown.text = Narrow(TextOf(text));
    int id = ButtonId(button);
    HWND pressed = ::GetDlgItem(box, id);
    if (!pressed) return shown;
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(pressed));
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
    return ::PostMessageW(box, WM_KEYDOWN, static_cast<WPARAM>(virtualKey), repeat ? once | wasDown : once) != 0;
}

namespace {

// The window as the screen shows it, frame and all.
bool SaveWindowPicture(HWND window, const std::string& path) {
    if (!window) return false;
    RECT rect{};
    ::GetWindowRect(window, &rect);
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return false;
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
        ok = ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
        ::GdiFlush();
        ::SelectObject(memory, previous);
    }
    std::vector<uint8_t> rgb;
    if (ok) {
        size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
        rgb.reserve(static_cast<size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y) {
            const auto* row = static_cast<const uint8_t*>(bits) + stride * static_cast<size_t>(y);
            for (int x = 0; x < width; ++x) rgb.insert(rgb.end(), {row[x * 3 + 2], row[x * 3 + 1], row[x * 3]});
        }
    }
    if (bitmap) ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return ok && WritePng(path, static_cast<uint32_t>(width), static_cast<uint32_t>(height), rgb);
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
    if (!::SendMessageW(tree, FocusRowMessage(), 0, reinterpret_cast<LPARAM>(item))) return false;
    const LPARAM once = 1, released = (LPARAM{1} << 30) | (LPARAM{1} << 31) | 1;
    bool posted = ::PostMessageW(tree, WM_KEYDOWN, VK_RETURN, once) &&
                  ::PostMessageW(tree, WM_KEYUP, VK_RETURN, released);
    if (posted) AwaitPostedInput(tree);
    return posted;
}

bool DoubleClickTreeRow(size_t row) {
    HWND tree = Tree();
    HTREEITEM item = tree ? ItemOfRow(tree, row) : nullptr;
    if (!item) return false;
    TreeView_EnsureVisible(tree, item);
    RECT text{};
    if (!TreeView_GetItemRect(tree, item, &text, TRUE)) return false;
    const LPARAM place = MAKELPARAM((text.left + text.right) / 2, (text.top + text.bottom) / 2);
    ProbeTree(tree);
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
    if (!::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0)) return false;
    for (int look = 0; look < 1000 && ::IsWindow(window); ++look) ::Sleep(10);
    return !::IsWindow(window);
}

size_t SignalWindowsOfProcess() {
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

bool SaveSignalViewPicture(const std::string& path, size_t index) {
    std::vector<HWND> windows = tirm_win32::SignalWindowsOf(Dialog());
    return index < windows.size() && SaveWindowPicture(windows[index], path);
}

}  // namespace tirm_win32_probe
