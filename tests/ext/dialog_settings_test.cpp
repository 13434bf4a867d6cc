// The dialog's settings: first show, close, the calibration tolerances, and a close that comes
// while a message box is open.
#include "dialog/dialog_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_harness.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// The order is that in which the dialog shows them; a test compares the whole list with
// shownOrder.
const std::vector<int> kCalibrationControls = {IDC_SIN_U_LABEL, IDC_SIN_U, IDC_SIN_HZ_LABEL, IDC_SIN_HZ,
                                               IDC_DC_U_LABEL,  IDC_DC_U,  IDC_CALIBRATE};
const int kBoxes[] = {IDC_OSC_W0, IDC_OSC_W1, IDC_OSC_UW, IDC_OSC_US};

// Each test gets its own harness, so its own temporary directory and settings file. The dialog
// already exists when a test writes the file, which works because the settings are read at the
// first show.
class DialogSettingsTest : public ::testing::Test, public DialogHarness {};

TEST_F(DialogSettingsTest, WithoutAFileTheDefaultsShowAndCalibrationStaysHidden) {
    dialog->OnShowWindow();
    EXPECT_EQ(view->ControlText(IDC_SIN_U), "220");
    EXPECT_EQ(view->ControlText(IDC_SIN_HZ), "50");
    EXPECT_EQ(view->ControlText(IDC_DC_U), "96");
    for (int box : kBoxes) EXPECT_FALSE(view->ControlChecked(box)) << box;
    for (int control : kCalibrationControls) EXPECT_FALSE(view->controls[control].visible) << control;
    // The view notes only ShowControl calls with true, so an empty list proves that no control was
    // shown even for a moment.
    EXPECT_TRUE(view->shownOrder.empty());
}

TEST_F(DialogSettingsTest, TheFileSetsEditsAndBoxesAtTheFirstShowOnly) {
    // The lower-case section and sinu, and the spaces round the equals sign, must still match. A
    // number other than 0 ticks a box, so 7 ticks OscUW.
    WriteFile(iniPath, "[options]\nsinu = 230.5\nSinHz=60\nU=100\nOscW0=1\nOscW1=0\nOscUW=7\nOscUS=x\n");
    dialog->OnShowWindow();
    EXPECT_EQ(view->ControlText(IDC_SIN_U), "230.5");
    EXPECT_EQ(view->ControlText(IDC_SIN_HZ), "60");
    EXPECT_EQ(view->ControlText(IDC_DC_U), "100");
    EXPECT_TRUE(view->ControlChecked(IDC_OSC_W0));
    EXPECT_FALSE(view->ControlChecked(IDC_OSC_W1));
    EXPECT_TRUE(view->ControlChecked(IDC_OSC_UW));
    EXPECT_FALSE(view->ControlChecked(IDC_OSC_US));  // no number: 0

    // A second show must not read the file again, or 230.5 would replace what the user typed.
    view->SetControlText(IDC_SIN_U, "typed");
    dialog->OnShowWindow();
    EXPECT_EQ(view->ControlText(IDC_SIN_U), "typed");
}

TEST_F(DialogSettingsTest, CalibrateInAnyCaseShowsTheCalibrationControlsInOrder) {
    // Case and outer spaces don't count, but the whole word must match: calibrated is one letter
    // too long and shows nothing.
    struct Case {
        const char* mode;
        bool calibration;
    } cases[] = {{"calibrate", true}, {"CALIBRATE", true},   {"Calibrate", true}, {" calibrate ", true},
                 {"OscOnly", false},  {"calibrated", false}, {"", false},         {"калибровка", false}};
    for (const Case& c : cases) {
        WriteFile(iniPath, std::string("[Options]\nMode=") + c.mode + "\n");
        // A dialog takes the file's settings only at its first show, so each mode needs a new one;
        // the new view also starts with an empty shownOrder.
        Recreate();
        dialog->OnShowWindow();
        EXPECT_EQ(view->shownOrder, c.calibration ? kCalibrationControls : std::vector<int>{}) << c.mode;
        for (int control : kCalibrationControls) EXPECT_EQ(view->controls[control].visible, c.calibration);
    }
}

TEST_F(DialogSettingsTest, CloseWritesTheSevenKeysRemovesEveryItemAndEnds) {
    // The show fills the edits with 220, 50 and 96. Of these the test changes only the first, so
    // the other two are written with their defaults.
    dialog->OnShowWindow();
    Deliver(ResMap(
        0, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(0, 1), ChannelEntry(0, 2)}));
    // Set by hand so that channel 2 is recording and the close has one channel to stop.
    Channel(0, 2).state = CS_OSC_RECORD;
    view->SetControlText(IDC_SIN_U, "221");
    view->SetControlChecked(IDC_OSC_UW, true);
    size_t sentBefore = recorder.Sent().size();

    dialog->OnCloseDlg();

    EXPECT_EQ(ReadFile(iniPath),
              "[Options]\r\nSinU=221\r\nSinHz=50\r\nU=96\r\nOscW0=0\r\nOscW1=0\r\nOscUW=1\r\nOscUS=0\r\n");
    EXPECT_EQ(view->ItemCount(), 0u);
    EXPECT_TRUE(dialog->TopLevelItems().empty());
    EXPECT_EQ(dialog->BoardItem(0), nullptr);
    EXPECT_EQ(dialog->FindChannelItem(ChannelAddressWord(0, 1)), nullptr);
    EXPECT_TRUE(view->ended);
    std::vector<SentMessage> sent = recorder.Sent();
    ASSERT_EQ(sent.size(), sentBefore + 1);  // the recording channel is stopped
    EXPECT_EQ(sent.back().Command(), TIRM_CMD_ACQUIRE);
    EXPECT_EQ(sent.back().Destination(), ChannelAddressWord(0, 2));

    dialog->OnCloseDlg();  // a second close does nothing
    EXPECT_EQ(recorder.Sent().size(), sentBefore + 1);
}

TEST_F(DialogSettingsTest, CloseKeepsTheRestOfTheFile) {
    // The lines end in a bare LF and [Options] has no SinU. The close must keep those line ends,
    // change OscW1 in place with its spaces, add the missing keys before the blank line that ends
    // the section, and leave the SinU of [Other] alone.
    WriteFile(iniPath, "; ExtTIRM\n[Options]\nMode=calibrate\ndHz=0.01\nOscW1 = 0\n\n[Other]\nSinU=1\n");
    dialog->OnShowWindow();
    view->SetControlChecked(IDC_OSC_W1, true);
    dialog->OnCloseDlg();
    EXPECT_EQ(ReadFile(iniPath),
              "; ExtTIRM\n[Options]\nMode=calibrate\ndHz=0.01\nOscW1 = 1\nSinU=220\nSinHz=50\nU=96\nOscW0=0\n"
              "OscUW=0\nOscUS=0\n\n[Other]\nSinU=1\n");
}

TEST_F(DialogSettingsTest, OnlyWire1TickedComesBackTickedAtTheNextStart) {
    dialog->OnShowWindow();
    view->SetControlChecked(IDC_OSC_W1, true);
    dialog->OnCloseDlg();
    EXPECT_NE(ReadFile(iniPath).find("OscW0=0\r\nOscW1=1\r\n"), std::string::npos);

    Recreate();
    dialog->OnShowWindow();
    for (int box : kBoxes) EXPECT_EQ(view->ControlChecked(box), box == IDC_OSC_W1) << box;
}

TEST_F(DialogSettingsTest, ACloseDuringAMessageBoxWaitsForItsHandler) {
    Deliver(ResMap(0, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(0, 1)}));
    dialog->OnTreeClick(ChannelItem(0, 1), true);
    view->answers.push_back(MessageAnswer::Yes);
    // Runs inside ShowMessage, while the key handler still waits for its answer. The close may
    // only be noted here: the board, the mezzanine and the channel, three items, must stay until
    // the handler is done.
    view->whileMessageShown = [this](const ShownMessage&) {
        dialog->OnCloseDlg();
        EXPECT_TRUE(dialog->ClosePending());
        EXPECT_FALSE(view->ended);
        EXPECT_EQ(view->ItemCount(), 3u);
    };

    // The close has run by the time this call returns, with no further call from the test. The
    // view does hand over the Yes queued above, but the pending close outweighs it.
    dialog->OnTreeKeyDown(0x44, true, true);

    // The erase question counts as answered No; the close followed the handler.
    EXPECT_TRUE(view->timerCalls.empty());
    EXPECT_FALSE(dialog->ClosePending());
    EXPECT_TRUE(view->ended);
    EXPECT_EQ(view->ItemCount(), 0u);
}

TEST(CalibrationTolerances, MissingOrEmptyKeysTakeTheirDefaults) {
    testsupport::TempDir dir;
    std::string path = dir.file("ExtTIRM.ini");
    // Only a missing or empty value takes the default, and blanks or a pair of quotes count as
    // empty. Text without a number is a 0: dHz=abc gives 0, not 0.005, while -0.5x gives -0.5.
    struct Case {
        const char* file;  // null: no file
        double dHz, dZero, PeakNoiseU, dScale;
    } cases[] = {
        {nullptr, 0.005, 0.01, 3, 0.3},
        {"[Options]\n", 0.005, 0.01, 3, 0.3},
        {"[Options]\ndHz=\ndZero=  \ndScale=\"\"\n", 0.005, 0.01, 3, 0.3},
        {"[Options]\ndHz=0.002\ndZero=0.05\nPeakNoiseU=1.5\ndScale=2e-1\n", 0.002, 0.05, 1.5, 0.2},
        {"[Options]\ndHz=abc\ndZero=-0.5x\nPeakNoiseU=+4\ndScale=.25\n", 0, -0.5, 4, 0.25},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path);
        if (c.file) WriteFile(path, c.file);
        CalibrationReference reference;
        ReadCalibrationTolerances(path, reference);
        EXPECT_DOUBLE_EQ(reference.dHz, c.dHz) << (c.file ? c.file : "no file");
        EXPECT_DOUBLE_EQ(reference.dZero, c.dZero);
        EXPECT_DOUBLE_EQ(reference.PeakNoiseU, c.PeakNoiseU);
        EXPECT_DOUBLE_EQ(reference.dScale, c.dScale);
    }
}

// Reading stops at the first character that can't belong to the number, so 5,5 gives 5: only a
// point separates decimals. Without a leading number the result is 0, and 1e999, too large for a
// double, gives 0 as well instead of infinity.
TEST(DecimalValue, ReadsTheLeadingNumberInAnyLocale) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"220", 220},
                 {" 48.828125", 48.828125},
                 {"125.01 Гц", 125.01},
                 {"-96", -96},
                 {"+5", 5},
                 {"1e2", 100},
                 {"", 0},
                 {"abc", 0},
                 {"+-1", 0},
                 {",5", 0},
                 {"5,5", 5},
                 {"1e999", 0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(DecimalValue(c.text), c.value) << c.text;
}

}  // namespace
