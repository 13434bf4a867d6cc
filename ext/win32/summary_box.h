#pragma once
// The box that sums up a finished calibration, as a message box shows it (the information icon,
// the text, an ОК button) but not modal: the dialog goes on working while the operator reads it.
// One at a time: a new summary replaces the box of the one before. It is owned by the dialog
// window and closes with it; ОК, Enter, Escape and its close button close it. It stays above
// the dialog: a click into the dialog does not hide it.
#include <string>

#include "win32_headers.h"

namespace tirm_win32 {

class SummaryBox {
  public:
    SummaryBox() = default;
    ~SummaryBox() { Close(); }
    SummaryBox(const SummaryBox&) = delete;
    SummaryBox& operator=(const SummaryBox&) = delete;

    // Opens the box over the owner from the module's template, closing the one open before.
    void Show(HWND owner, HINSTANCE module, const std::string& text, const std::string& caption);
    void Close();
    HWND Window() const { return box_; }
    // Puts the box right above its owner again when the owner has come above it (the owner's
    // moves in the windows' order, and the box's own look every 100 ms while it is open).
    void KeepAboveOwner() const;
    // The box's keyboard (Enter, Escape, Tab) for a message of the thread's loop; true when the
    // box took it.
    bool TakeDialogMessage(MSG& message) const;

    // Whether the window is such a box (for the tests' probe).
    static bool IsSummaryBox(HWND window);

  private:
    static INT_PTR CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInit(HWND box);
    void FitToText(HWND owner) const;

    HWND box_ = nullptr;
    std::wstring text_, caption_;
};

}  // namespace tirm_win32
