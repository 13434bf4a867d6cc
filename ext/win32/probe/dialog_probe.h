#pragma once
// For the tests: the Win32 calibration dialog of this process as an operator meets it, without
// the system's headers. Everything is asked of, or posted to, the dialog's own thread through
// the windows' messages, so any thread may call it. Clicks are posted: a click whose handler
// opens a message box does not hold the caller up.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tirm_win32_probe {

// One row of the tree, in tree order.
struct TreeRow {
    int depth = 0;  // 0 board, 1 mezzanine, 2 channel
    std::string text;
    bool checked = false;
    std::string status;  // the text of a channel's status strip; empty for the others
};

struct ShownBox {
    std::string caption, text;
};

// The buttons of a message box.
enum class BoxButton { Ok, Cancel, Yes, No };

// Whether the dialog's window is shown.
bool DialogShown();
std::vector<TreeRow> TreeRows();
// Clicks the middle of the row's check box. False when there is no such row.
bool ClickTreeCheckBox(size_t row);
// Clicks the window's push button or check box of that text when it is visible and enabled.
bool ClickControl(const std::string& text);
std::optional<bool> ControlChecked(const std::string& text);
// The message box open over the dialog, and a press of its button, waiting until the box has
// closed (nothing pressed when it has no such button); nothing when no box is open.
std::optional<ShownBox> PressBoxButton(BoxButton button);
bool BoxOpen();
// The line of the calibration's step below Stop.
std::string StepLine();
// Posts a press of the key (a virtual-key code) to the open box, as a repeat of a held key or as
// a fresh press. False when no box is open.
bool PostKeyToBox(int virtualKey, bool repeat);
// A picture of the window (or of its tree only) as the screen shows it, as a PNG file.
bool SavePicture(const std::string& path, bool treeOnly);

// The live signal views. A row activated as the operator does it: selected while the tree has
// the focus, then Enter; or a double-click on the row's text. Each waits a while until the
// dialog thread has handled it. False when there is no such row.
bool PressEnterOnTreeRow(size_t row);
bool DoubleClickTreeRow(size_t row);

// One open view as it shows now.
struct SignalView {
    std::string title;
    bool visible = false;
    uint64_t samples = 0;  // received since the view opened
    size_t traced = 0;     // samples in each of its traces
    double dc0V = 0, dc1V = 0;
    bool hasSpectrum = false;
    double peakHz = 0, peakV = 0;
};
// The dialog's open views, oldest first, read on the dialog thread.
std::vector<SignalView> SignalViews();
// Closes the view as its close button does and waits until it has gone; false when there is
// no such view.
bool CloseSignalView(size_t index);
// Windows of the views in this process, open or being closed, whatever their dialog.
size_t SignalWindowsOfProcess();
// A picture of the view as the screen shows it, as a PNG file.
bool SaveSignalViewPicture(const std::string& path, size_t index);

}  // namespace tirm_win32_probe
