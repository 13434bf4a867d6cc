#include "win32_dialog_poster.h"

#include "dialog_messages.h"

namespace tirm_win32 {

void Win32DialogPoster::Attach(HWND window) {
    std::lock_guard lock(mutex_);
    window_ = window;
}

bool Win32DialogPoster::PostMessageToWindow(UINT message) {
    std::lock_guard lock(mutex_);
    // PostMessageW only queues the message, so the lock is never held while the window handles it.
    return window_ && ::PostMessageW(window_, message, 0, 0);
}

namespace {

UINT MessageOf(DialogEvent event) {
    return event == DialogEvent::BoardMessages ? WM_BOARDMESSAGES : WM_EXCHANGEERROR;
}

// Apart from every id the model gives the window's timers (channels, the step line, the
// boards' ROM reads).
constexpr UINT_PTR kBoardMessagesAgainTimer = 0x7FFB0001;
constexpr UINT_PTR kExchangeErrorAgainTimer = 0x7FFB0002;

// Runs on the window's thread, from its message loop.
void CALLBACK DeliverAgain(HWND window, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(window, id);
    ::SendMessageW(window, id == kBoardMessagesAgainTimer ? WM_BOARDMESSAGES : WM_EXCHANGEERROR, 0, 0);
}

}  // namespace

void Win32DialogPoster::Post(DialogEvent event) {
    PostMessageToWindow(MessageOf(event));
}

void Win32DialogPoster::PostAfter(DialogEvent event, uint32_t milliseconds) {
    std::lock_guard lock(mutex_);
    if (!window_) return;
    const UINT_PTR id = event == DialogEvent::BoardMessages ? kBoardMessagesAgainTimer : kExchangeErrorAgainTimer;
    // Without a timer the window is told at once rather than never.
    if (!::SetTimer(window_, id, milliseconds, DeliverAgain)) ::PostMessageW(window_, MessageOf(event), 0, 0);
}

}  // namespace tirm_win32
