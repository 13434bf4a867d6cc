// A TIRM channel whose board wakes up late sends every frame sampled by then at once, in
// messages that neither exceed the late maximum nor fall below a regular message's minimum.
// The channel runs against a board of its own here, so that the lateness is exact.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "common/board_message.h"
#include "common/tirm_message.h"
#include "tirm/mezrom_store.h"
#include "tirm/resource_map_messages.h"
#include "tirm/tirm_channel.h"

namespace {

using namespace boardsim;

// Keeps what the channel sends; nothing else of the board is used.
class SendingBoard : public FirmwareContext {
  public:
    uint32_t BoardIndex() const override { return 0; }
    uint32_t Core() const override { return 0; }
    SimTime BootTime() const override { return {}; }
    const ProgramInfo& Program() const override { return program_; }
    const BoardBehaviour& Behaviour() const override { return behaviour_; }
    uint32_t HeartbeatMs() const override { return 0; }
    BoardMemory* Memory() override { return nullptr; }
    bool Send(std::vector<uint8_t> message) override {
        sent.push_back(std::move(message));
        return true;
    }
    void ClearHostInterrupt() override {}
    const FaultSpec* TakeFault(uint32_t) override { return nullptr; }
    const TirmBench& Tirm() const override { return bench_; }
    MezRomStore& TirmRoms() override { return roms_; }

    std::vector<std::vector<uint8_t>> sent;

  private:
    ProgramInfo program_;
    BoardBehaviour behaviour_;
    TirmBench bench_;
    MezRomStore roms_{""};
};

TEST(TirmLateFrames, GoOutInEvenMessagesWithinTheBounds) {
    constexpr uint16_t kAddress = 0x10;
    const uint64_t lateFrames[] = {257, 263, 300, 512, 513, 777, 1000};
    for (uint64_t frames : lateFrames) {
        SendingBoard board;
        TirmChannel channel(board.Tirm(), 0, 0, kAddress, MezRomRecord::Erased());
        uint8_t acquire[kTirmHeaderSize];
        WriteTirmMessage(acquire, TirmChannelWord(0, 0, kAddress), 0x0A140000, TIRM_CMD_ACQUIRE, 1, nullptr,
                         0);
        const SimTime start = SimClock::now();
        channel.Command(board, board.TirmRoms(), start, acquire);
        // 2 ms a frame; half a frame more, so that the last one is surely due.
        channel.Advance(board, start + std::chrono::microseconds(2000 * frames + 1000));

        uint64_t total = 0;
        for (const std::vector<uint8_t>& m : board.sent) {
            ASSERT_EQ(TirmCode(m.data()), TIRM_MSG_DATA);
            const uint32_t inMessage = TirmPayloadLength(m.data()) / 8;
            EXPECT_GE(inMessage, kMinFramesPerMessage) << frames << " late frames";
            EXPECT_LE(inMessage, kMaxFramesPerLateMessage) << frames << " late frames";
            total += inMessage;
        }
        EXPECT_EQ(total, frames);
        EXPECT_EQ(board.sent.size(), (frames + kMaxFramesPerLateMessage - 1) / kMaxFramesPerLateMessage);
    }
}

}  // namespace
