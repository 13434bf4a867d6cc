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

}  // namespace tirm_win32_probe
