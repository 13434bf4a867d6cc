#pragma once
// A live signal view on Windows: a top-level window of its own per view, owned by the dialog
// (not modal, above it, on the dialog thread), opened beside the dialog, that shows one channel
// as the model's snapshot has it, read like a scope. A timer of the window takes a new snapshot
// ten times a second and repaints (signal_window_paint.h draws it, off screen first). A drop-down
// list above the picture chooses the time base (the model keeps it), a button or Space stops
// and runs the screen, + and - step the time base, Escape closes the window. Its close tells the model once, whoever
// closes it: its close button, or the dialog as it ends (CloseSignalWindows, which detaches
// the windows first: the model has ended its side of the views by then).
#include <functional>
#include <string>
#include <vector>

#include "live_view/live_signal.h"
#include "live_view/signal_view_model.h"
#include "win32_headers.h"

namespace tirm_win32 {

class SignalWindow {
  public:
    static constexpr UINT kRefreshMs = 100;
    static constexpr wchar_t kClassName[] = L"ExtTirmSignalView";
    // The client area a new window gets, in pixels.
    static constexpr int kWidth = 760, kHeight = 620;
    static constexpr int kTimeBaseId = 101, kFreezeId = 102;

    // Opens a shown window owned by the dialog, its class registered with the dialog's module.
    // Null when it could not be made; the callbacks are never called then. The window deletes
    // its object when it is destroyed.
    static SignalWindow* Open(HWND dialog, const std::string& title, uint32_t board, uint32_t address,
                              std::function<SignalSnapshot()> snapshot, std::function<void()> onClosed,
                              std::function<void(unsigned)> setTimeBase = nullptr);
    // The object of one of these windows, or null for any other window.
    static SignalWindow* Of(HWND window);

    ~SignalWindow() = default;  // by its window's end (or Open's failure) only
    SignalWindow(const SignalWindow&) = delete;
    SignalWindow& operator=(const SignalWindow&) = delete;

    HWND Window() const { return window_; }
    bool Shows(uint32_t board, uint32_t address) const { return board_ == board && address_ == address; }
    // The model has gone: no more snapshots, and the close tells nobody.
    void Detach();
    const SignalSnapshot& Shown() const { return live_.Shown(); }
    // Takes a new snapshot and repaints (the timer does it ten times a second); a snapshot that
    // says the channel is gone closes the window without telling the model.
    void Refresh();
    bool Frozen() const { return live_.Frozen(); }
    bool SetFrozen(bool frozen);
    // The operator's time base: the model keeps it, and the screen follows at once.
    bool ChooseTimeBase(unsigned milliseconds);
    // Where the parts of the picture are in the client area, for the tests that judge pixels.
    RECT TraceArea() const;
    RECT SpectrumArea() const;

  private:
    SignalWindow() = default;
    static bool RegisterWindowClass(HINSTANCE module);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    void OnDestroyed();
    bool MakeControls(HINSTANCE module);
    void OnCommand(WPARAM wParam);
    bool OnKey(WPARAM key);
    void ShowTimeBase();
    // Shows what a step of the live signal asks for; false when the window is gone.
    bool Apply(LiveSignal::Change change);
    int PictureTop() const;

    HWND window_ = nullptr;
    uint32_t board_ = 0, address_ = 0;
    LiveSignal live_{nullptr, nullptr};
    std::function<void()> onClosed_;
    HWND timeBase_ = nullptr, freeze_ = nullptr;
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
