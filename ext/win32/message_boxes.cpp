#include "message_boxes.h"

#include <algorithm>
#include <string_view>

#include "wide_text.h"

namespace tirm_win32 {

namespace {

// The box being opened on this thread, from MessageBoxW until its window is known, and the hook
// that watches the thread's windows for it meanwhile.
thread_local struct Opening {
    HHOOK hook = nullptr;
    HWND owner = nullptr;
    MessageBoxes::OpenBox* box = nullptr;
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

// Keys of the open boxes: only a key pressed while a box is open answers it. A key that was
// already down when the box opened, and the repeats of a held key, are no answer to this box: a
// key whose release was lost (its window closed on the press) goes on repeating into whatever box
// opens next. Under X11 a held key repeats as a release and a press of the same time.
thread_local struct BoxKeys {
    HHOOK hook = nullptr;
    int boxes = 0;  // open on this thread
    bool downAtOpen[256] = {};
    bool released[256] = {};
    DWORD releaseTime[256] = {};
} t_keys;

bool IsPress(UINT message) {
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
}

bool IsRelease(UINT message) {
    return message == WM_KEYUP || message == WM_SYSKEYUP;
}

constexpr LPARAM kWasDown = LPARAM{1} << 30;  // a key message's previous key state

LRESULT CALLBACK OnBoxMessage(int code, WPARAM wParam, LPARAM lParam) {
    if (code == MSGF_DIALOGBOX && lParam != 0) {
        const MSG& message = *reinterpret_cast<const MSG*>(lParam);
        const size_t key = message.wParam & 0xFF;
        if (IsRelease(message.message)) {
            t_keys.downAtOpen[key] = false;
            t_keys.released[key] = true;
            t_keys.releaseTime[key] = message.time;
        } else if (IsPress(message.message)) {
            const bool repeat = (message.lParam & kWasDown) != 0 ||
                                (t_keys.released[key] && message.time != 0 && message.time == t_keys.releaseTime[key]);
            if (repeat || t_keys.downAtOpen[key]) return 1;  // swallowed
        }
    }
    return ::CallNextHookEx(t_keys.hook, code, wParam, lParam);
}

// Before a box: keys queued meanwhile were meant for what was on the screen then, not for it.
void StartBoxKeys() {
    MSG queued;
    while (::PeekMessageW(&queued, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    BYTE state[256] = {};
    ::GetKeyboardState(state);
    for (size_t key = 0; key < 256; ++key) {
        t_keys.downAtOpen[key] = (state[key] & 0x80) != 0;
        t_keys.released[key] = false;
    }
    if (t_keys.boxes++ == 0)
        t_keys.hook = ::SetWindowsHookExW(WH_MSGFILTER, &OnBoxMessage, nullptr, ::GetCurrentThreadId());
}

void EndBoxKeys() {
    if (--t_keys.boxes == 0 && t_keys.hook) {
        ::UnhookWindowsHookEx(t_keys.hook);
        t_keys.hook = nullptr;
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

// The box is the dialog-class window owned by the dialog that its own initialisation reaches:
// its buttons exist and carry the system's words by then, and nothing else on this thread opens a
// dialog window between MessageBoxW and that point. The thread's activations say nothing about
// the box: another program taking the foreground deactivates the dialog in that interval.
LRESULT CALLBACK MessageBoxes::OnWindowMessage(int code, WPARAM wParam, LPARAM lParam) {
    HHOOK hook = t_opening.hook;
    if (code == HC_ACTION && t_opening.box && lParam != 0) {
        const CWPRETSTRUCT& sent = *reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (sent.message == WM_INITDIALOG && IsBoxOf(sent.hwnd, t_opening.owner)) {
            OpenBox* box = t_opening.box;
            t_opening.box = nullptr;
            box->window = sent.hwnd;
            LabelButtons(sent.hwnd);
            if (box->ended) PostEnd(*box);
        }
    }
    return ::CallNextHookEx(hook, code, wParam, lParam);
}

bool MessageBoxes::IsBoxOf(HWND window, HWND owner) {
    wchar_t name[16] = {};
    ::GetClassNameW(window, name, 16);
    return std::wstring_view(name) == L"#32770" && ::GetWindow(window, GW_OWNER) == owner;
}

void MessageBoxes::PostEnd(const OpenBox& box) {
    ::PostMessageW(box.window, WM_COMMAND, MAKEWPARAM(NegativeButtonId(box.buttons), BN_CLICKED), 0);
}

MessageAnswer MessageBoxes::Show(const std::string& text, const std::string& caption, MessageIcon icon,
                                 MessageButtons buttons, bool negativeDefault) {
    OpenBox box;
    box.buttons = buttons;
    open_.push_back(&box);
    Opening outer = t_opening;  // a box opened by a handler while another box opens
    t_opening = {::SetWindowsHookExW(WH_CALLWNDPROCRET, &MessageBoxes::OnWindowMessage, nullptr,
                                     ::GetCurrentThreadId()),
                 owner_, &box};
    UINT flags = IconFlags(icon) | ButtonFlags(buttons) | (negativeDefault ? MB_DEFBUTTON2 : MB_DEFBUTTON1) | MB_APPLMODAL;
    StartBoxKeys();
    int pressed = ::MessageBoxW(owner_, platform::win32::Widen(text).c_str(),
                                platform::win32::Widen(caption).c_str(), flags);
    EndBoxKeys();
    if (t_opening.hook) ::UnhookWindowsHookEx(t_opening.hook);
    t_opening = outer;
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
        if (box->window) PostEnd(*box);  // else as soon as it is known
    }
}

}  // namespace tirm_win32
