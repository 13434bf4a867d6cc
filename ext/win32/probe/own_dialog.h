#pragma once
// For the tests: the Win32 dialog window of the calling thread, without a model, made from
// template 2000 of the test's own executable (which has ext_tirm.rc among its resources), for
// what the view does on its own. Free of the system's headers.
#include <memory>
#include <string>

namespace tirm_win32 {
class DialogWindow;
}

namespace tirm_win32_probe {

class OwnDialog {
  public:
    OwnDialog();  // made and shown
    ~OwnDialog();
    OwnDialog(const OwnDialog&) = delete;
    OwnDialog& operator=(const OwnDialog&) = delete;

    bool Shown() const;
    void ShowCalibrationSummary(const std::string& text, const std::string& caption);
    // Whether the dialog's window takes input (a modal box would disable it).
    bool Enabled() const;
    // Dispatches the thread's queued messages as the dialog thread's loop does.
    void Pump();
    // The end that WM_CLOSEDLG leads to.
    void End();

  private:
    std::unique_ptr<tirm_win32::DialogWindow> window_;
};

}  // namespace tirm_win32_probe
