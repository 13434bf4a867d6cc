#pragma once
// The dialog on an offscreen screen: the real window and model (CTIRMDlg), a fake clock (the
// 70 ms pauses cost nothing), the recorded pAppIOCtl and a settings file in a fresh directory.
// Board messages go through the model's intake and the window's posted events, as on the
// dialog thread.
#include <gtest/gtest.h>

#include <QImage>
#include <QMessageBox>
#include <QTreeWidgetItem>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app_ioctl_recorder.h"
#include "board_messages.h"
#include "channel_tree_widget.h"
#include "dialog_window.h"
#include "fake_clock.h"
#include "qt_dialog_poster.h"
#include "support/temp_dir.h"
#include "dialog/tirm_dialog.h"

namespace ext_ui_test {

// The simulator's default bench: board 0 (type 0x1111) with a TIRM4 numbered 1 (channels
// 0x10..0x13) and a TIRM8 numbered 2 (0x20..0x27); board 1 (type 0x1114) with a TIRM4
// numbered 1 (0x10..0x13).
std::vector<Message> DefaultBenchMaps();

// A message box as it was shown.
struct SeenBox {
    std::string text, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

class DialogOnScreen : public ::testing::Test {
  protected:
    void TearDown() override;

    // Writes the settings file when given, builds the model and the window and shows it.
    void Open(const std::string& settings = "");
    // Offers each message as the host does and lets the dialog's events run.
    void Deliver(const std::vector<Message>& messages);
    void Open(const std::string& settings, const std::vector<Message>& maps) {
        Open(settings);
        Deliver(maps);
    }

    tirm_ui::ChannelTreeWidget& Tree() const { return *window->Tree(); }
    // The first item of that text in tree order; fails the test when there is none.
    QTreeWidgetItem* Item(const std::string& text) const;
    TreeNode* Node(const std::string& text) const { return tirm_ui::ChannelTreeWidget::NodeOf(Item(text)); }
    // The box's value: a partly checked item's box is checked, with the partial tick.
    bool Checked(const std::string& text) const { return Item(text)->checkState(0) != Qt::Unchecked; }
    // Check states of the model's records, in tree order: "0", "1" (partial), "2".
    std::string RecordChecks() const;

    void ClickCheckBox(const std::string& text);
    void ClickLabel(const std::string& text);
    // The tree as it is on the screen now.
    QImage TreeImage() const;

    // Answers the next message boxes: each gets the function once it is shown.
    void AnswerBoxes(std::function<void(QMessageBox&)> answer);
    std::vector<SeenBox> seenBoxes;

    testsupport::TempDir directory;
    FakeClock clock;
    std::atomic<bool> resourceMapRequested{false};
    AppIOCtlRecorder& recorder = AppIOCtlRecorder::Instance();
    tirm_ui::QtDialogPoster poster;
    std::unique_ptr<tirm_ui::DialogWindow> window;
    std::unique_ptr<CTIRMDlg> dialog;
};

// Whether a pixel of about that colour lies in the rectangle of the image (anti-aliased text
// keeps its pure colour in the middle of its strokes).
bool HasColour(const QImage& image, const QRect& rect, const QColor& colour, int tolerance = 24);

}  // namespace ext_ui_test
