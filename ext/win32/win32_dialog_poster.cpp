/*
 * Maps dialog events to window messages and queues them under the mutex that guards the window
 * handle.
 */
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

void Win32DialogPoster::Post(DialogEvent event) {
    PostMessageToWindow(event == DialogEvent::BoardMessages ? WM_BOARDMESSAGES : WM_EXCHANGEERROR);
}

}  // namespace tirm_win32
