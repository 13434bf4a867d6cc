// A channel's sample block: made when the channel first streams or stores samples, zeros until
// then, and kept from one stream to the next; recordings started late or started again keep
// every sample they were sent.
#include "dialog/sample_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "dialog_harness.h"

namespace {

TEST(SampleBlockTest, ReadsZerosUntilWrittenAndKeepsWhatWasWritten) {
    SampleBlock block;
    const SampleBlock& reading = block;
    EXPECT_FALSE(block.IsMade());
    for (int stream = 0; stream < kStreams; ++stream) {
        EXPECT_EQ(reading[stream][0], 0) << stream;
        EXPECT_EQ(reading[stream][kBlockSamples - 1], 0) << stream;
    }
    EXPECT_FALSE(block.IsMade());  // reading makes nothing

    block[STREAM_UW][kBlockSamples - 1] = -7;
    EXPECT_TRUE(block.IsMade());
    block.Make();  // a made block stays as it is
    EXPECT_EQ(reading[STREAM_UW][kBlockSamples - 1], -7);
    for (int stream = 0; stream < kStreams; ++stream) EXPECT_EQ(reading[stream][0], 0) << stream;

    SampleBlock moved = std::move(block);
    EXPECT_EQ(static_cast<const SampleBlock&>(moved)[STREAM_UW][kBlockSamples - 1], -7);
}

// Frame f of a channel's DATA, word k: distinct for every frame of every recording.
int16_t Word(uint32_t frame, uint32_t k, int16_t base) {
    return static_cast<int16_t>(base + 4 * static_cast<int>(frame) + static_cast<int>(k));
}

Message Frames(uint32_t address, uint32_t first, uint32_t count, int16_t base) {
    std::vector<uint8_t> payload(8 * count);
    for (uint32_t f = 0; f < count; ++f)
        for (uint32_t k = 0; k < 4; ++k)
            WriteU16(payload.data() + 8 * f + 2 * k, static_cast<uint16_t>(Word(first + f, k, base)));
    return TirmReply(0, address, TIRM_MSG_DATA, 4, payload);
}

class SampleBlockDialogTest : public ::testing::Test, public DialogHarness {
  protected:
    static constexpr uint32_t kAddresses[] = {0x20, 0x21, 0x22};

    void SetUp() override {
        Deliver(ResMap(0, {BoardEntry(), MezzanineEntry(kMezzanineTirm8, 1), ChannelEntry(0, 0x20),
                           ChannelEntry(0, 0x21), ChannelEntry(0, 0x22)}));
        // An erased record ticks the channel's box.
        for (uint32_t address : kAddresses)
            Deliver(TirmReply(0, address, TIRM_MSG_MEZROM, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
        view->SetControlChecked(IDC_OSC_W0, true);
    }

    void Tick(uint32_t address, bool checked) {
        view->SetItemCheck(ChannelItem(0, address), checked);
        dialog->UpdateCheckState(ChannelItem(0, address));
    }
    void Send(uint32_t address, uint32_t first, uint32_t count, int16_t base) {
        for (uint32_t done = 0; done < count; done += 100)
            Deliver(Frames(address, first + done, std::min<uint32_t>(100, count - done), base));
    }
    // The W0 files of the channel (number c of mezzanine 1), oldest name first ("Hz" before "H0").
    std::vector<std::vector<int16_t>> W0Files(uint32_t number) const {
        std::vector<std::string> names;
        const std::string part = "_W0_B0M01C" + std::to_string(number) + "_";
        for (const auto& entry : std::filesystem::directory_iterator(directory.path()))
            if (entry.path().filename().string().find(part) != std::string::npos)
                names.push_back(entry.path().string());
        auto order = [](const std::string& name) {
            return name.find("Hz.raw") != std::string::npos ? std::string() : name;
        };
        std::sort(names.begin(), names.end(),
                  [&](const std::string& a, const std::string& b) { return order(a) < order(b); });
        std::vector<std::vector<int16_t>> files;
        for (const std::string& name : names) {
            std::ifstream file(name, std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            std::vector<int16_t> samples;
            for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                samples.push_back(
                    static_cast<int16_t>(ReadU16(reinterpret_cast<const uint8_t*>(bytes.data()) + i)));
            files.push_back(samples);
        }
        return files;
    }
    static std::vector<int16_t> Expected(uint32_t count, int16_t base) {
        std::vector<int16_t> samples;
        for (uint32_t f = 0; f < count; ++f) samples.push_back(Word(f, 0, base));
        return samples;
    }
};

TEST_F(SampleBlockDialogTest, OnlyAChannelThatStreamsHoldsABlock) {
    for (uint32_t address : kAddresses) EXPECT_FALSE(Channel(0, address).samples.IsMade()) << address;
    Tick(0x20, false);
    Tick(0x22, false);
    dialog->OnOscillogramsButton();
    ASSERT_EQ(Channel(0, 0x21).state, CS_OSC_RECORD);
    EXPECT_TRUE(Channel(0, 0x21).samples.IsMade());
    EXPECT_FALSE(Channel(0, 0x20).samples.IsMade());
    EXPECT_FALSE(Channel(0, 0x22).samples.IsMade());
}

// Each recording's file holds exactly the samples sent to it, over more than a block: a channel
// that starts while another has long been streaming, and one stopped and started again (whose
// block is the one of its first recording).
TEST_F(SampleBlockDialogTest, RecordingsStartedLateOrAgainKeepEverySample) {
    Tick(0x20, false);
    Tick(0x22, false);
    dialog->OnOscillogramsButton();
    Send(0x21, 0, 3000, 100);
    Tick(0x22, true);
    dialog->OnOscillogramsButton();  // 0x21 records already and is left as it is
    ASSERT_EQ(Channel(0, 0x22).state, CS_OSC_RECORD);
    Send(0x22, 0, 2100, -3000);
    Send(0x21, 3000, 500, 100);
    dialog->OnStopButton();
    dialog->OnOscillogramsButton();  // both again
    Send(0x21, 0, 2300, 9000);
    dialog->OnStopButton();

    const std::vector<std::vector<int16_t>> first = W0Files(1), late = W0Files(2);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], Expected(3500, 100));
    EXPECT_EQ(first[1], Expected(2300, 9000));
    ASSERT_EQ(late.size(), 2u);
    EXPECT_EQ(late[0], Expected(2100, -3000));
    EXPECT_TRUE(late[1].empty());
}

}  // namespace
