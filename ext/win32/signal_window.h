#pragma once
// A live signal view on Windows: a top-level window of its own per view, owned by the dialog
// (not modal, above it, on the dialog thread), that shows one channel as the model's snapshot
// has it. A timer of the window takes a new snapshot ten times a second and repaints
// (signal_window_paint.h draws it, off screen first). Its close tells the model once, whoever
// closes it: its close button, or the dialog as it ends (CloseSignalWindows, which detaches
// the windows first: the model has ended its side of the views by then).
#include <functional>
#include <string>
#include <vector>

#include "live_view/signal_view_model.h"
#include "win32_headers.h"

namespace tirm_win32 {

class SignalWindow {
  public:
    static constexpr UINT kRefreshMs = 100;
    static constexpr wchar_t kClassName[] = L"ExtTirmSignalView";
    // The client area a new window gets, in pixels.
    static constexpr int kWidth = 640, kHeight = 480;

    // Opens a shown window owned by the dialog, its class registered with the dialog's module.
    // Null when it could not be made; the callbacks are never called then. The window deletes
    // its object when it is destroyed.
    static SignalWindow* Open(HWND dialog, const std::string& title, uint32_t board, uint32_t address,
                              std::function<SignalSnapshot()> snapshot, std::function<void()> onClosed);
    // The object of one of these windows, or null for any other window.
    static SignalWindow* Of(HWND window);

    ~SignalWindow() = default;  // by its window's end (or Open's failure) only
    SignalWindow(const SignalWindow&) = delete;
    SignalWindow& operator=(const SignalWindow&) = delete;

    HWND Window() const { return window_; }
    bool Shows(uint32_t board, uint32_t address) const { return board_ == board && address_ == address; }
    // The model has gone: no more snapshots, and the close tells nobody.
    void Detach();
    const SignalSnapshot& Shown() const { return shown_; }
    // Takes a new snapshot and repaints (the timer does it ten times a second); a snapshot that
    // says the channel is gone closes the window without telling the model.
    void Refresh();

  private:
    SignalWindow() = default;
    static bool RegisterWindowClass(HINSTANCE module);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    void OnDestroyed();

    HWND window_ = nullptr;
    uint32_t board_ = 0, address_ = 0;
    std::function<SignalSnapshot()> snapshot_;
    std::function<void()> onClosed_;
    SignalSnapshot shown_;
    bool ownedByWindow_ = false;  // deleted with the window
};

// The dialog's live views (on its thread): each is told that the model has gone and closes,
// and the window class goes with the last of them.
void CloseSignalWindows(HWND dialog);
// The dialog's live views of one channel, whose item is gone: each closes without telling the
// model (its side has ended).
void CloseSignalWindowsOf(HWND dialog, uint32_t board, uint32_t address);
// The dialog's live views, oldest first.
std::vector<HWND> SignalWindowsOf(HWND dialog);

}  // namespace tirm_win32
