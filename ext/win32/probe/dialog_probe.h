#pragma once
// For the tests: the Win32 calibration dialog of this process as an operator meets it, without
// the system's headers. Everything is asked of, or posted to, the dialog's own thread through
// the windows' messages, so any thread may call it. Clicks are posted: a click whose handler
// opens a message box does not hold the caller up.
#include <cstddef>
#include <cstdint>
#include <functional>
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

// The buttons of a message box.
enum class BoxButton { Ok, Cancel, Yes, No };

struct ShownBox {
    std::string caption, text;
    std::optional<BoxButton> defaultButton;  // the button that Enter presses
};

// A rectangle in pixels.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    Rect Moved(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    Rect Grown(int dx, int dy) const { return {left, top, right + dx, bottom + dy}; }
    bool operator==(const Rect&) const = default;
};

// A child window of the dialog and its place in the dialog's client area.
struct ControlPlace {
    int id = 0;  // -1 for the template's unnumbered labels and group box
    std::string className, text;
    Rect rect;
};

// The dialog window's size, frame included, and its client area's, and template 2000's size
// (552 x 298 dialog units) in pixels of the dialog's font.
struct DialogSizes {
    int width = 0, height = 0;
    int clientWidth = 0, clientHeight = 0;
    int templateWidth = 0, templateHeight = 0;
};

// An item of a pop-up menu.
struct MenuEntry {
    std::string text;
    bool enabled = false;
};

// The calling thread's first call into the window system. Wine connects a process to its
// display at its first such call; made while another thread of the process loads the plug-in
// (which registers its window classes under the loader's lock), it can deadlock with that load.
// A test that loads the plug-in on another thread makes this call first.
void ConnectToTheWindowSystem();

// A window of the calling thread for the foreground, as another program coming to the front
// has. Take() brings it to the front once; its messages are dispatched meanwhile.
class ForegroundWindow {
  public:
    ForegroundWindow();
    ~ForegroundWindow();
    ForegroundWindow(const ForegroundWindow&) = delete;
    ForegroundWindow& operator=(const ForegroundWindow&) = delete;
    bool Take();  // true when it is in the foreground then
    void Pump();

  private:
    void* window_ = nullptr;
};

// Brings the dialog's window to the front as a click on it does; false when there is none.
bool BringDialogToTheFront();

// Whether the dialog's window is shown.
bool DialogShown();
std::vector<TreeRow> TreeRows();
// Clicks the middle of the row's check box. False when there is no such row.
bool ClickTreeCheckBox(size_t row);
// The colours (0xRRGGBB) of the row's check box as the screen shows it, row by row; empty when
// there is no such row.
std::vector<uint32_t> TreeCheckBoxColours(size_t row);
// Clicks the window's push button or check box of that text when it is visible and enabled.
bool ClickControl(const std::string& text);
std::optional<bool> ControlChecked(const std::string& text);
// Types the characters into the dialog's control of that id as the keyboard does (one WM_CHAR
// each, sent to the control and handled before the next), over its whole text when
// overTheText, and the control's text; false or nothing when there is no such control.
bool TypeIntoControl(int id, const std::string& characters, bool overTheText);
std::optional<std::string> ControlTextOf(int id);
// The message box open over the dialog, and a press of its button, waiting until the box has
// closed (nothing pressed when it has no such button); nothing when no box is open.
std::optional<ShownBox> PressBoxButton(BoxButton button);
bool BoxOpen();
// The line of the calibration's step below Stop.
std::string StepLine();
// Posts a press of the key (a virtual-key code) to the open box, as a repeat of a held key or as
// a fresh press. False when no box is open.
bool PostKeyToBox(int virtualKey, bool repeat);
// Brings the open box to the front, with the keyboard's focus; false when none is open.
bool BringBoxToTheFront();
// A press or a release of the key (a virtual-key code) through the system's input, as the
// keyboard sends it, to whatever window has the focus.
bool SendKey(int virtualKey, bool down);
// The places of the dialog's children, in the order of the window's children.
std::vector<ControlPlace> ControlPlaces();
std::optional<DialogSizes> Sizes();
// Sets the size of the whole window (frame included) as the end of a drag of its frame does;
// the window may hold it to its limits. False when there is no dialog.
bool ResizeDialog(int width, int height);

// Opens the tree's context menu as the operator does: a right click on the row's text, or the
// context-menu key with the row selected. The press is posted: the menu waits in a loop of its
// own on the dialog thread. False when there is no such row.
bool OpenTreeMenu(size_t row, bool byKey);
// The items of the pop-up menu open now; nothing when none is open.
std::optional<std::vector<MenuEntry>> OpenMenu();
// Chooses the open menu's item as the keyboard does (down to it, Enter); Escape when the index
// is past its end. False when no menu is open.
bool ChooseMenuItem(size_t index);

// The boxes that sum up a calibration open over the dialog (they are not modal: BoxOpen and
// PressBoxButton do not see them).
std::vector<ShownBox> SummaryBoxes();
// Posts a press of the key (a virtual-key code) to the summary box's focused control, as the
// keyboard sends it. False when no summary box is open.
bool PostKeyToSummaryBox(int virtualKey);
// A click of the mouse's left button into the dialog's tree, near its top left corner, through
// the system's input as the mouse sends it (it activates the dialog). False when there is none.
bool ClickIntoTheDialog();
// How the summary box stands: above its dialog in the windows' order, and seen on the screen
// (its face colour, not the tree's white, fills its client area's left margin). Nothing when no
// summary box is open.
struct SummaryBoxPlace {
    bool aboveTheDialog = false;
    bool onTheScreen = false;
};
std::optional<SummaryBoxPlace> SummaryBoxStanding();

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
    std::string verdict;  // what the sine step would say of the last 2048 samples
    unsigned timeBaseMs = 0;
    size_t screenSamples = 0;  // samples on its screen
    bool triggered = false;    // the screen starts at a trigger
    unsigned spectrumSamples = 0;
    bool frozen = false;
    Rect frame;          // on the screen
    Rect traces, spectrum;  // the plots, in its client area
};
// The dialog's window on the screen, frame included.
Rect DialogFrame();
// Posts a press of the key (a virtual-key code) to the view, and waits until the dialog thread
// has handled it. False when there is no such view.
bool PostKeyToSignalView(size_t index, int virtualKey);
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
