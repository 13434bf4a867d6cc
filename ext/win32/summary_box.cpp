#include "summary_box.h"

#include <algorithm>

#include "template_ids.h"
#include "wide_text.h"

namespace tirm_win32 {

namespace {

constexpr wchar_t kSummaryProperty[] = L"ExtTirmSummaryBox";
// How often the box looks whether it still stands above its owner.
constexpr UINT_PTR kAboveTimerId = 1;
constexpr UINT kAboveTimerMs = 100;
// The text's widest line before it wraps, in dialog units.
constexpr int kTextMaxWidthUnits = 260;

// Dialog units of the box's own font in pixels.
SIZE UnitsToPixels(HWND box, int x, int y) {
    RECT rect{0, 0, x, y};
    ::MapDialogRect(box, &rect);
    return SIZE{rect.right, rect.bottom};
}

// The text's size as the static control draws it (word-wrapped at maxWidth).
SIZE TextSize(HWND control, const std::wstring& text, int maxWidth) {
    HDC dc = ::GetDC(control);
    // A fresh context has the system font selected; without the control's own font the measured
    // size would not match what is drawn.
    HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT rect{0, 0, maxWidth, 0};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
                DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    ::SelectObject(dc, previous);
    ::ReleaseDC(control, dc);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

void Place(HWND control, int x, int y, int width, int height) {
    ::SetWindowPos(control, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

bool SummaryBox::IsSummaryBox(HWND window) {
    return window && ::GetPropW(window, kSummaryProperty) != nullptr;
}

void SummaryBox::Show(HWND owner, HINSTANCE module, const std::string& text, const std::string& caption) {
    Close();
    text_ = platform::win32::Widen(text);
    caption_ = platform::win32::Widen(caption);
    HWND box = ::CreateDialogParamW(module, MAKEINTRESOURCEW(IDD_SUMMARY_BOX), owner, &SummaryBox::BoxProc,
                                    reinterpret_cast<LPARAM>(this));
    if (!box) return;
    FitToText(owner);
    ::ShowWindow(box, SW_SHOW);
    // The system keeps an owned window above its owner, but under wine a click that activates
    // the owner brings it up later, with no message to either window: the box would stay open
    // behind the dialog, unseen. So it looks for itself, while it is open.
    ::SetTimer(box, kAboveTimerId, kAboveTimerMs, nullptr);
}

void SummaryBox::Close() {
    if (!box_) return;
    HWND box = box_;
    // Cleared before the destruction, so that messages sent during it find no current box and a
    // nested Close returns at once.
    box_ = nullptr;
    ::DestroyWindow(box);
}

void SummaryBox::KeepAboveOwner() const {
    if (!box_ || !::IsWindowVisible(box_)) return;
    HWND owner = ::GetWindow(box_, GW_OWNER);
    if (!owner) return;
    HWND above = ::GetWindow(owner, GW_HWNDPREV);  // the window the owner now stands under
    if (above == box_) return;
    ::SetWindowPos(box_, above ? above : HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

// True means the message has been handled already, so the loop must not translate or dispatch it
// again.
bool SummaryBox::TakeDialogMessage(MSG& message) const {
    return box_ && (message.hwnd == box_ || ::IsChild(box_, message.hwnd)) && ::IsDialogMessageW(box_, &message);
}

INT_PTR CALLBACK SummaryBox::BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<SummaryBox*>(lParam);
        ::SetWindowLongPtrW(box, DWLP_USER, lParam);
        self->OnInit(box);
        return TRUE;
    }
    auto* self = reinterpret_cast<SummaryBox*>(::GetWindowLongPtrW(box, DWLP_USER));
    if (message == WM_NCDESTROY) {  // also when the dialog that owns it goes
        ::RemovePropW(box, kSummaryProperty);
        if (self && self->box_ == box) self->box_ = nullptr;
        return FALSE;
    }
    if (!self || self->box_ != box) return FALSE;
    if (message == WM_TIMER && wParam == kAboveTimerId) {
        self->KeepAboveOwner();
        return TRUE;
    }
    // ОК and Enter come as IDOK; Escape and the close button as IDCANCEL.
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        self->Close();
        return TRUE;
    }
    return FALSE;
}

void SummaryBox::OnInit(HWND box) {
    box_ = box;
    ::SetPropW(box, kSummaryProperty, reinterpret_cast<HANDLE>(this));
    ::SetWindowTextW(box, caption_.c_str());
    ::SetDlgItemTextW(box, IDC_SUMMARY_TEXT_ID, text_.c_str());
    ::SendDlgItemMessageW(box, IDC_SUMMARY_ICON_ID, STM_SETICON,
                          reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_INFORMATION)), 0);
}

// The icon at the top left, the text beside it as wide and high as it needs, ОК below on the
// right; the whole box centred over the dialog.
void SummaryBox::FitToText(HWND owner) const {
    HWND icon = ::GetDlgItem(box_, IDC_SUMMARY_ICON_ID), text = ::GetDlgItem(box_, IDC_SUMMARY_TEXT_ID),
         ok = ::GetDlgItem(box_, IDOK);
    const SIZE margin = UnitsToPixels(box_, 7, 7), button = UnitsToPixels(box_, 50, 14);
    const SIZE maxText = UnitsToPixels(box_, kTextMaxWidthUnits, 0);
    const int iconSide = ::GetSystemMetrics(SM_CXICON);
    const SIZE textSize = TextSize(text, text_, maxText.cx);
    const int textLeft = margin.cx * 2 + iconSide;
    // A text lower than the icon is centred beside it: with a margin of 14, an icon of 32 and a
    // text 16 high, it starts at 14 + (32 - 16) / 2 = 22.
    const int textHeight = std::max<int>(textSize.cy, iconSide);
    // The second term keeps room for the button under a very short text. With margin 12, icon 32,
    // text 200 and button 88 wide, it is max(56 + 200 + 12, 112) = 268.
    const int clientWidth = std::max<int>(textLeft + textSize.cx + margin.cx, button.cx + margin.cx * 2);
    const int buttonTop = margin.cy * 2 + textHeight;
    const int clientHeight = buttonTop + button.cy + margin.cy;
    Place(icon, margin.cx, margin.cy, iconSide, iconSide);
    Place(text, textLeft, margin.cy + (textHeight - textSize.cy) / 2, textSize.cx, textSize.cy);
    Place(ok, clientWidth - margin.cx - button.cx, buttonTop, button.cx, button.cy);
    // The box's own styles decide how much border and caption are added around the client size.
    RECT outer{0, 0, clientWidth, clientHeight};
    ::AdjustWindowRectEx(&outer, static_cast<DWORD>(::GetWindowLongPtrW(box_, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(box_, GWL_EXSTYLE)));
    RECT over{};
    ::GetWindowRect(owner, &over);
    // Over an owner from 100 to 900, a box 300 wide starts at (1000 - 300) / 2 = 350.
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    ::SetWindowPos(box_, nullptr, (over.left + over.right - width) / 2, (over.top + over.bottom - height) / 2, width,
                   height, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace tirm_win32
