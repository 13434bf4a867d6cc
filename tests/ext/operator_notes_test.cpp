// What the operator's actions leave behind on the small simulated bench: a box when Calibrate
// or Oscillograms has nothing ticked to act on, the log lines of an erase and a recording, and
// the report's rows of an erase the board confirmed.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ext_log_capture.h"
#include "files/calibration_report.h"
#include "procedure_bench.h"

namespace {

constexpr ChannelKey kA{0, 0x10}, kB{0, 0x11}, kC{1, 0x10};

class OperatorNotesTest : public ::testing::Test, public ProcedureBench {
  protected:
    std::string Report() {
        std::ifstream file(directory.file(kCalibrationReportName), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    void Erase() {
        view->answers.push_back(MessageAnswer::Yes);
        dialog->OnTreeKeyDown(0x44, true, true);
        Settle();
    }
    // The erase's writes go out, and a board that does not answer has not timed out yet.
    void EraseAndWaitForTheAnswers() {
        view->answers.push_back(MessageAnswer::Yes);
        dialog->OnTreeKeyDown(0x44, true, true);
        SettleWithin(1000);
    }
    ExtLogCapture log;
};

TEST_F(OperatorNotesTest, AButtonWithNothingTickedToActOnSaysSo) {
    struct Case {
        const char* name;
        bool channelsTicked;
        bool wireTicked;
        bool calibrate;  // else Oscillograms
        const char* caption;
        const char* text;
    } cases[] = {
        {"Calibrate, no channel", false, true, true, "Каналы не выбраны",
         "Не выбран ни один канал. Отметьте в дереве каналы, которые нужно откалибровать, и нажмите "
         "\"Откалибровать\" ещё раз"},
        {"Oscillograms, no channel", false, true, false, "Каналы не выбраны",
         "Не выбран ни один канал. Отметьте в дереве каналы, осциллограммы которых нужно записать, и нажмите "
         "\"Осциллограммы\" ещё раз"},
        {"Oscillograms, no signal", true, false, false, "Сигналы не выбраны",
         "Не выбран ни один сигнал для записи. Отметьте в группе \"Осциллограммы\" провода или сигналы, "
         "которые нужно записать, и нажмите \"Осциллограммы\" ещё раз"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (ChannelKey key : kChannels) SetChecked(key, c.channelsTicked);
        view->SetControlChecked(IDC_OSC_W0, c.wireTicked);
        view->messages.clear();
        view->answers.push_back(MessageAnswer::Ok);
        // Calibrate shows its sine prompt first.
        if (c.calibrate) view->answers.push_back(MessageAnswer::Ok);
        if (c.calibrate)
            dialog->OnCalibrateButton();
        else
            dialog->OnOscillogramsButton();
        Settle();
        ASSERT_EQ(view->messages.size(), c.calibrate ? 2u : 1u);
        const auto& box = view->messages.back();
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.icon, MessageIcon::Warning);
        EXPECT_EQ(box.buttons, MessageButtons::Ok);
        EXPECT_TRUE(Commands(TIRM_CMD_ACQUIRE).empty());
        EXPECT_EQ(dialog->Calibrating(), 0);
    }
    view->answers.clear();
}

// The erase is logged with its channels when the operator confirms it, each channel again when
// its board confirms, and each confirmed channel gets an "erased" row.
TEST_F(OperatorNotesTest, AnEraseIsLoggedAndEachConfirmedChannelGetsAnErasedRow) {
    SetChecked(kC, false);
    Erase();
    const auto requested = log.Matching("Erasing the calibration of 2 channels");
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_NE(requested[0].text.find("[Board=0,Mez=0,MezChannel=0] [Board=0,Mez=0,MezChannel=1]"),
              std::string::npos)
        << requested[0].text;
    EXPECT_EQ(requested[0].level, EXT_LOG_INFO);
    EXPECT_EQ(log.Matching("Calibration erased [Board=0,Mez=0,MezChannel=0]").size(), 1u);
    EXPECT_EQ(log.Matching("Calibration erased [Board=0,Mez=0,MezChannel=1]").size(), 1u);
    EXPECT_TRUE(log.Matching("Calibration erased [Board=1").empty());

    const std::string report = Report();
    EXPECT_EQ(report.rfind(CalibrationReportHeader() + "\r\n", 0), 0u) << report;
    for (const char* row : {",0,0,0,0x00140010,erased,,,,0xFFFF,0xFFFF,0xFFFF,", ",0,0,1,0x00140011,erased,,,,0xFFFF,0xFFFF,0xFFFF,"})
        EXPECT_NE(report.find(row), std::string::npos) << row << "\n" << report;
    EXPECT_EQ(report.find(",1,0,0,"), std::string::npos);
}

// A board that answers the erase with the record it still holds: no "erased" row, an ERROR line
// with the record, a failed row.
TEST_F(OperatorNotesTest, AnEraseTheBoardDidNotTakeIsNoErasedRow) {
    SetChecked(kB, false);
    SetChecked(kC, false);
    const MezRomRecord kept{0x8647, -111, 0x7A04};
    bench[kA].answersWrites = false;
    EraseAndWaitForTheAnswers();
    std::vector<uint8_t> payload(MezRomRecord::kSize);
    kept.Write(payload.data());
    Deliver(TirmReply(0, 0x10, TIRM_MSG_MEZROM, 0, payload));
    const auto refused = log.Matching("Erase not confirmed [Board=0,Mez=0,MezChannel=0]");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].level, EXT_LOG_ERROR);
    EXPECT_NE(refused[0].text.find("Mul0=0x8647 Sub1=0xFF91 MulU=0x7A04"), std::string::npos);
    const std::string report = Report();
    EXPECT_EQ(report.find(",erased,"), std::string::npos) << report;
    EXPECT_NE(report.find(",0,0,0,0x00140010,failed,,,,0x8647,0xFF91,0x7A04,"), std::string::npos) << report;
}

// An erase left unanswered is no erase that a later calibration's answer could confirm or deny.
TEST_F(OperatorNotesTest, AnUnansweredEraseIsNotAnsweredByALaterCalibrationsWrite) {
    SetChecked(kB, false);
    SetChecked(kC, false);
    bench[kA].answersWrites = false;
    Erase();  // the write times out
    bench[kA].answersWrites = true;
    SetChecked(kA, true);
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    Settle();
    ASSERT_EQ(Record(kA).state, CS_CALIBRATED);
    EXPECT_TRUE(log.Matching("Erase not confirmed").empty());
    const std::string report = Report();
    EXPECT_EQ(report.find(",erased,"), std::string::npos) << report;
    EXPECT_NE(report.find(",0,0,0,0x00140010,calibrated,"), std::string::npos) << report;
}

TEST_F(OperatorNotesTest, ARecordingIsLoggedWithItsFilesAndItsEnd) {
    SetChecked(kB, false);
    SetChecked(kC, false);
    view->SetControlChecked(IDC_OSC_W0, true);
    view->SetControlChecked(IDC_OSC_US, true);
    dialog->OnOscillogramsButton();
    const auto started = log.Matching("Recording oscillograms [Board=0,Mez=0,MezChannel=0]: ");
    ASSERT_EQ(started.size(), 1u);
    std::vector<std::string> w0 = OscFiles("W0"), us = OscFiles("US");
    ASSERT_EQ(w0.size(), 1u);
    ASSERT_EQ(us.size(), 1u);
    const std::string w0Name = std::filesystem::path(w0[0]).filename().string();
    const std::string usName = std::filesystem::path(us[0]).filename().string();
    EXPECT_NE(started[0].text.find(w0Name + ", " + usName + "; description "), std::string::npos)
        << started[0].text;
    EXPECT_NE(started[0].text.find("_B0M00C0.json"), std::string::npos);
    dialog->OnStopButton();
    EXPECT_EQ(log.Matching("Recording of oscillograms ended [Board=0,Mez=0,MezChannel=0]: ").size(), 1u);
}

}  // namespace
