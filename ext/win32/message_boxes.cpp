#include "message_boxes.h"

#include <algorithm>

#include "wide_text.h"

namespace tirm_win32 {

namespace {

// The box being opened on this thread and its hook, from MessageBoxW until it is up.
thread_local struct Opening {
    HHOOK hook = nullptr;
    HWND* window = nullptr;
} t_opening;

UINT IconFlags(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Error:
            return MB_ICONERROR;
        case MessageIcon::Question:
            return MB_ICONQUESTION;
        case MessageIcon::Warning:
            return MB_ICONWARNING;
        case MessageIcon::Information:
            return MB_ICONINFORMATION;
        case MessageIcon::None:
            break;
    }
    return 0;
}

UINT ButtonFlags(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::OkCancel:
            return MB_OKCANCEL;
        case MessageButtons::YesNo:
            return MB_YESNO;
        case MessageButtons::Ok:
            break;
    }
    return MB_OK;
}

int NegativeButtonId(MessageButtons buttons) {
    switch (NegativeAnswer(buttons)) {
        case MessageAnswer::Cancel:
            return IDCANCEL;
        case MessageAnswer::No:
            return IDNO;
        default:
            return IDOK;
    }
}

void LabelButtons(HWND box) {
    static const struct {
        int id;
        const wchar_t* text;
    } kLabels[] = {{IDOK, L"ОК"}, {IDCANCEL, L"Отмена"}, {IDYES, L"Да"}, {IDNO, L"Нет"}};
    for (const auto& label : kLabels)
        if (HWND button = ::GetDlgItem(box, label.id)) ::SetWindowTextW(button, label.text);
}

}  // namespace

// The box's window is known at its activation: its buttons get their words there.
LRESULT CALLBACK MessageBoxes::OnCbt(int code, WPARAM wParam, LPARAM lParam) {
    HHOOK hook = t_opening.hook;
    if (code == HCBT_ACTIVATE && t_opening.window) {
        HWND box = reinterpret_cast<HWND>(wParam);
        *t_opening.window = box;
        t_opening.window = nullptr;
        LabelButtons(box);
        ::UnhookWindowsHookEx(hook);
        t_opening.hook = nullptr;
        return 0;
    }
    return ::CallNextHookEx(hook, code, wParam, lParam);
}

MessageAnswer MessageBoxes::Show(const std::string& text, const std::string& caption, MessageIcon icon,
                                 MessageButtons buttons) {
    OpenBox box;
    box.buttons = buttons;
    open_.push_back(&box);
    t_opening.window = &box.window;
    t_opening.hook = ::SetWindowsHookExW(WH_CBT, &MessageBoxes::OnCbt, nullptr, ::GetCurrentThreadId());
    UINT flags = IconFlags(icon) | ButtonFlags(buttons) | MB_DEFBUTTON1 | MB_APPLMODAL;
    int pressed = ::MessageBoxW(owner_, platform::win32::Widen(text).c_str(),
                                platform::win32::Widen(caption).c_str(), flags);
    if (t_opening.hook) {  // the box never came up
        ::UnhookWindowsHookEx(t_opening.hook);
        t_opening = {};
    }
    std::erase(open_, &box);
    if (box.ended) return NegativeAnswer(buttons);
    switch (pressed) {
        case IDOK:
            return MessageAnswer::Ok;
        case IDYES:
            return MessageAnswer::Yes;
        default:
            return NegativeAnswer(buttons);
    }
}

void MessageBoxes::EndAll() {
    std::vector<OpenBox*> open = open_;
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        OpenBox* box = *it;
        box->ended = true;
        if (box->window)
            ::PostMessageW(box->window, WM_COMMAND, MAKEWPARAM(NegativeButtonId(box->buttons), BN_CLICKED), 0);
    }
}

}  // namespace tirm_win32
