/*
 * Runs a dialog window on the calling thread, where posted messages wait until Pump is called. If
 * creation fails, window_ stays null: Shown and Enabled then answer false, and the summary call
 * does nothing.
 */
#include "own_dialog.h"

#include "dialog_window.h"

namespace tirm_win32_probe {

OwnDialog::OwnDialog() : window_(std::make_unique<tirm_win32::DialogWindow>()) {
    if (window_->Create(::GetModuleHandleW(nullptr)))
        ::ShowWindow(window_->Window(), SW_SHOW);
    else
        window_.reset();
}

OwnDialog::~OwnDialog() {
    // The window goes first, so Pump finds window_ null and just dispatches what is still queued.
    window_.reset();
    Pump();
}

bool OwnDialog::Shown() const {
    return window_ && window_->Window() && ::IsWindowVisible(window_->Window());
}

void OwnDialog::ShowCalibrationSummary(const std::string& text, const std::string& caption) {
    if (window_) window_->ShowCalibrationSummary(text, caption);
}

bool OwnDialog::Enabled() const {
    return window_ && window_->Window() && ::IsWindowEnabled(window_->Window());
}

void OwnDialog::Pump() {
    MSG message;
    // PeekMessageW does not wait, so Pump returns once the queue is empty.
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;  // End's, meant for the dialog thread's loop
        if (window_ && window_->TakeDialogMessage(message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

void OwnDialog::End() {
    if (window_) window_->EndDialog();
    Pump();
}

}  // namespace tirm_win32_probe
