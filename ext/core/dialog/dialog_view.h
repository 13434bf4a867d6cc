#pragma once
// What the calibration dialog needs of a screen. The model (CTIRMDlg) calls it on the dialog
// thread only; a Qt dialog implements it in ext/ui, a fake one in the tests.
//
// Tree items are the model's TreeNode objects: the model inserts each one after its parent's
// last child (top level when the parent is null) and deletes it again; the view draws the
// item's text, its check box and, for channels, the status strip that the model describes
// (CTIRMDlg::ItemTextColour, CTIRMDlg::ChannelStatus). Check boxes live in the view, as in
// a native tree control: the model sets and reads them.
#include <cstdint>
#include <string>

struct TreeNode;

// Control ids of dialog template 2000.
enum ControlId : int {
    IDC_TREE = 2000,
    IDC_CALIBRATE = 2001,  // push button "Откалибровать"
    IDC_SIN_U = 2005,      // edit, sine rectified-mean voltage
    IDC_SIN_HZ = 2006,     // edit, sine frequency
    IDC_STOP = 2007,       // push button "Остановить"
    IDC_OSC_W0 = 2010,     // check boxes of the oscillogram group
    IDC_OSC_W1 = 2011,
    IDC_OSC_UW = 2012,
    IDC_OSC_US = 2013,
    IDC_OSCILLOGRAMS = 2014,  // push button "Осциллограммы"
    IDC_SIN_U_LABEL = 2015,
    IDC_SIN_HZ_LABEL = 2016,
    IDC_DC_U = 2017,  // edit, DC voltage
    IDC_DC_U_LABEL = 2018,
};

enum class MessageIcon { None, Error, Question, Warning, Information };
enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// The answer of a box left without a choice: Cancel, No, or OK where that is the only button.
constexpr MessageAnswer NegativeAnswer(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::OkCancel:
            return MessageAnswer::Cancel;
        case MessageButtons::YesNo:
            return MessageAnswer::No;
        case MessageButtons::Ok:
            break;
    }
    return MessageAnswer::Ok;
}

// 0x00BBGGRR like a Windows COLORREF, so the values read as in the tables: Rgb(0, 0, 255) blue.
using Colour = uint32_t;
constexpr Colour Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<Colour>(r) | (static_cast<Colour>(g) << 8) | (static_cast<Colour>(b) << 16);
}
constexpr uint8_t RedOf(Colour c) {
    return c & 0xFF;
}
constexpr uint8_t GreenOf(Colour c) {
    return (c >> 8) & 0xFF;
}
constexpr uint8_t BlueOf(Colour c) {
    return (c >> 16) & 0xFF;
}

class DialogView {
  public:
    virtual ~DialogView() = default;

    // Tree. Texts are UTF-8. A new item is expanded, unchecked, bold when asked.
    virtual void InsertItem(TreeNode* item, TreeNode* parent, const std::string& text, bool bold) = 0;
    // As InsertItem, but before the sibling `before` (null: after the last child). A view
    // without it appends, which only changes the order shown.
    virtual void InsertItemBefore(TreeNode* item, TreeNode* parent, TreeNode* before, const std::string& text,
                                  bool bold) {
        (void)before;
        InsertItem(item, parent, text, bold);
    }
    // The item and anything still below it; the model frees the nodes right after the call.
    virtual void DeleteItem(TreeNode* item) = 0;
    virtual void SetItemCheck(TreeNode* item, bool checked) = 0;
    virtual bool ItemCheck(const TreeNode* item) const = 0;
    virtual void SelectItem(TreeNode* item) = 0;
    // Repaints the item's whole row at once (text colour and status strip).
    virtual void RedrawItem(TreeNode* item) = 0;

    // A modal message box owned by the dialog; returns the button pressed. While it is open the
    // view goes on delivering events to the model (CTIRMDlg::ClosePending tells what to do when
    // the dialog is told to close meanwhile).
    virtual MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                                      MessageButtons buttons) = 0;

    // As ShowMessage, with the negative button (No, Cancel) as the default, for a question whose
    // positive answer destroys something. A view without its own shows an ordinary box.
    virtual MessageAnswer ShowCautiousMessage(const std::string& text, const std::string& caption,
                                              MessageIcon icon, MessageButtons buttons) {
        return ShowMessage(text, caption, icon, buttons);
    }

    // One-shot use of repeating window timers: the model kills each timer when it fires
    // (CTIRMDlg::OnTimer). Setting an id that runs restarts it.
    virtual void SetTimer(uint32_t id, uint32_t milliseconds) = 0;
    virtual void KillTimer(uint32_t id) = 0;

    // Controls of the template by id.
    virtual std::string ControlText(int id) const = 0;
    virtual void SetControlText(int id, const std::string& text) = 0;
    virtual bool ControlChecked(int id) const = 0;  // the four oscillogram check boxes
    virtual void SetControlChecked(int id, bool checked) = 0;
    virtual void ShowControl(int id, bool visible) = 0;
    virtual void EnableControl(int id, bool enabled) = 0;

    // The line in the free area of the right column: the running calibration's step and
    // progress, its summary at the end; empty when nothing runs. A view without it ignores it.
    virtual void ShowStepLine(const std::string& text) { (void)text; }
    // A box that sums up a finished calibration. It does not wait for the operator (the model
    // goes on while it is open); a view without it ignores it.
    virtual void ShowCalibrationSummary(const std::string& text, const std::string& caption) {
        (void)text;
        (void)caption;
    }

    // The live signal views of a channel end: its item was removed (its board was reset or
    // removed). The view closes each window of that channel without calling
    // CTIRMDlg::CloseSignalView: the model's side of them has ended. A view without it leaves
    // its windows to their snapshots, which say channelGone from then on.
    virtual void CloseSignalViewsOf(uint32_t board, uint32_t address) {
        (void)board;
        (void)address;
    }

    // Destroys the window and ends the dialog thread's loop (the close of WM_CLOSEDLG).
    virtual void EndDialog() = 0;
};
