// What an operator sees when a recording cannot keep everything: messages the full inbound
// queue refused are counted for their channels, whose status then says the recording has gaps;
// a stream whose file cannot be made shows a failure, and the log names the file and the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dialog_harness.h"
#include "ext_log_capture.h"

namespace {

constexpr uint32_t kFirst = 0x10, kSecond = 0x11;
constexpr Colour kRed = Rgb(255, 0, 0), kBlue = Rgb(0, 0, 255);

class RecordingLosses : public ::testing::Test, public DialogHarness {
  protected:
    // Two recording channels on board 0, all four streams, in a queue of 131072 bytes.
    void StartRecording() {
        inboundQueueBytes = 131072;
        Recreate();
        Deliver(ResMap(0, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 1), ChannelEntry(0, kFirst),
                           ChannelEntry(0, kSecond)}));
        std::vector<uint8_t> erased(MezRomRecord::kSize);
        MezRomRecord::Erased().Write(erased.data());
        for (uint32_t address : {kFirst, kSecond}) Deliver(TirmReply(0, address, TIRM_MSG_MEZROM, 0, erased));
        for (int id : {IDC_OSC_W0, IDC_OSC_W1, IDC_OSC_UW, IDC_OSC_US}) view->SetControlChecked(id, true);
        dialog->OnOscillogramsButton();
        ASSERT_EQ(dialog->OscRecording(), 2);
    }
    static Message Data(uint32_t address) {
        return TirmReply(0, address, TIRM_MSG_DATA, 4, std::vector<uint8_t>(50 * 8, 0));
    }
    // Offers without draining until the queue refuses; then that many more of the channel.
    uint32_t FillAndRefuse(uint32_t address, uint32_t refusals) {
        Message m = Data(address);
        uint32_t accepted = 0;
        while (dialog->PostBoardMessage(m.data(), static_cast<uint32_t>(m.size()), nullptr) == 0) ++accepted;
        for (uint32_t i = 1; i < refusals; ++i)
            EXPECT_EQ(dialog->PostBoardMessage(m.data(), static_cast<uint32_t>(m.size()), nullptr), 3);
        return accepted;
    }
    ChannelStatus Status(uint32_t address) { return CTIRMDlg::ChannelStatusOf(Channel(0, address)); }
};

TEST_F(RecordingLosses, RefusedMessagesShowAsGapsOfTheirChannelsRecording) {
    StartRecording();
    const int redrawsBefore = view->Item(ChannelItem(0, kSecond)).redraws;
    const uint32_t accepted = FillAndRefuse(kSecond, 3);
    ASSERT_GT(accepted, 100u);
    // A message of the other channel and one of a channel the dialog does not know: refused too.
    Message first = Data(kFirst), unknown = Data(0x30);
    EXPECT_EQ(dialog->PostBoardMessage(first.data(), static_cast<uint32_t>(first.size()), nullptr), 3);
    EXPECT_EQ(dialog->PostBoardMessage(unknown.data(), static_cast<uint32_t>(unknown.size()), nullptr), 3);

    dialog->OnBoardMessages();
    EXPECT_EQ(Channel(0, kSecond).lostMessages, 3u);
    EXPECT_EQ(Channel(0, kFirst).lostMessages, 1u);
    EXPECT_GT(view->Item(ChannelItem(0, kSecond)).redraws, redrawsBefore);
    const ChannelStatus status = Status(kSecond);
    EXPECT_EQ(status.colour, kRed);
    EXPECT_EQ(status.text, "Запись осциллограмм " + std::to_string(accepted * 50 / 500) +
                               " сек... Пропуски: потеряно сообщений 3!");
    // What was accepted is all in the files once the recording stops.
    dialog->OnStopButton();
    EXPECT_EQ(Channel(0, kSecond).recorded, accepted * 50);

    // A new recording starts without gaps.
    Deliver(TirmReply(0, kSecond, TIRM_MSG_MEZROM, 0, std::vector<uint8_t>(6, 0xFF)));
    dialog->OnOscillogramsButton();
    EXPECT_EQ(Status(kSecond).colour, kBlue);
    EXPECT_EQ(Status(kSecond).text, "Запись осциллограмм 0 сек...");
}

TEST_F(RecordingLosses, AStreamWithoutItsFileShowsAFailureAndTheLogSaysWhy) {
    ExtLogCapture log;
    // The files' directory is gone: every file of the recording fails to be made.
    std::filesystem::path files = directory.path() / "files";
    std::filesystem::create_directories(files);
    std::filesystem::remove(files);
    directoryOverride = files.string();
    StartRecording();
    Deliver(Data(kFirst));

    const ChannelStatus status = Status(kFirst);
    EXPECT_EQ(status.colour, kRed);
    EXPECT_EQ(status.text, "Запись осциллограмм 0 сек... Ошибка файла W0, W1, UW, US!");
    std::vector<CapturedLine> lines = log.Matching("cannot be created");
    ASSERT_EQ(lines.size(), 8u);  // four streams of two channels
    EXPECT_EQ(lines[0].level, EXT_LOG_ERROR);
    EXPECT_NE(lines[0].text.find("'" + files.string()), std::string::npos) << lines[0].text;
    // The system's reason follows the name ("No such file or directory" here).
    const std::string named = "_W0_B0M01C0_iPCM16_500Hz.raw' cannot be created: ";
    const size_t at = lines[0].text.find(named);
    ASSERT_NE(at, std::string::npos) << lines[0].text;
    EXPECT_GT(lines[0].text.size(), at + named.size() + 3) << lines[0].text;
}

}  // namespace
