// The Win32 view's summary of a calibration: a box of its own that does not hold the dialog up,
// one at a time, closed by its button's keys and with the dialog. Windows only; the window is
// made on the test's thread from the test's own copy of the templates.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "dialog_probe.h"
#include "own_dialog.h"

namespace ext_ui_test {
namespace {

namespace probe = tirm_win32_probe;

constexpr const char* kCaption = "Калибровка завершена";
constexpr const char* kFirst = "Откалибровано: 3, не откалибровано: 0, остановлено: 0\nОтчёт: C:\\files\\calibration_report.csv";
constexpr const char* kSecond = "Откалибровано: 1, не откалибровано: 2, остановлено: 0\n"
                                "Не откалиброваны:\n[0] Канал TIRM: На проводе 1: нет сигнала";
constexpr int kReturn = 0x0D, kEscape = 0x1B;

TEST(Win32SummaryBox, ShowsWithoutHoldingTheDialogAndANewOneReplacesIt) {
    probe::OwnDialog dialog;
    ASSERT_TRUE(dialog.Shown());
    dialog.ShowCalibrationSummary(kFirst, kCaption);  // returns at once: the box is not modal
    dialog.Pump();
    std::vector<probe::ShownBox> boxes = probe::SummaryBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, kCaption);
    EXPECT_EQ(boxes[0].text, kFirst);
    EXPECT_EQ(boxes[0].defaultButton, probe::BoxButton::Ok);
    EXPECT_TRUE(dialog.Enabled()) << "the dialog goes on taking input";
    EXPECT_FALSE(probe::BoxOpen()) << "no modal box";

    dialog.ShowCalibrationSummary(kSecond, kCaption);
    dialog.Pump();
    boxes = probe::SummaryBoxes();
    ASSERT_EQ(boxes.size(), 1u) << "the second summary replaces the first";
    EXPECT_EQ(boxes[0].text, kSecond);

    dialog.End();
    EXPECT_TRUE(probe::SummaryBoxes().empty()) << "it closes with the dialog";
}

// A click into the dialog activates it; the box stays above it, on the screen.
TEST(Win32SummaryBox, StaysAboveTheDialogAfterAClickIntoIt) {
    probe::OwnDialog dialog;
    ASSERT_TRUE(dialog.Shown());
    dialog.ShowCalibrationSummary(kFirst, kCaption);
    dialog.Pump();
    std::optional<probe::SummaryBoxPlace> before = probe::SummaryBoxStanding();
    ASSERT_TRUE(before);
    EXPECT_TRUE(before->aboveTheDialog);
    EXPECT_TRUE(before->onTheScreen);
    for (int click = 0; click < 3; ++click) {
        SCOPED_TRACE("click " + std::to_string(click));
        ASSERT_TRUE(probe::ClickIntoTheDialog());
        // The click's effects come as the dialog's thread takes its messages; the box is above
        // the dialog again once the thread has been idle a while.
        std::optional<probe::SummaryBoxPlace> after;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        int settled = 0;
        while (settled < 50 && std::chrono::steady_clock::now() < until) {
            dialog.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            after = probe::SummaryBoxStanding();
            settled = after && after->aboveTheDialog && after->onTheScreen ? settled + 1 : 0;
        }
        ASSERT_TRUE(after) << "the box stays open";
        EXPECT_TRUE(after->aboveTheDialog);
        EXPECT_TRUE(after->onTheScreen);
    }
}

TEST(Win32SummaryBox, EnterAndEscapeCloseIt) {
    probe::OwnDialog dialog;
    ASSERT_TRUE(dialog.Shown());
    for (int key : {kReturn, kEscape}) {
        SCOPED_TRACE(key);
        dialog.ShowCalibrationSummary(kFirst, kCaption);
        dialog.Pump();
        ASSERT_EQ(probe::SummaryBoxes().size(), 1u);
        ASSERT_TRUE(probe::PostKeyToSummaryBox(key));
        dialog.Pump();
        EXPECT_TRUE(probe::SummaryBoxes().empty());
        EXPECT_TRUE(dialog.Shown()) << "the dialog stays";
    }
}

}  // namespace
}  // namespace ext_ui_test
