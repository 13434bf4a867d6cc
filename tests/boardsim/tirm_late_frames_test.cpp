// A TIRM channel whose board wakes up late sends every frame sampled by then at once, in
// messages that neither exceed the late maximum nor fall below a regular message's minimum.
// The channel runs against a board of its own here, so that the lateness is exact.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "common/board_message.h"
#include "common/tirm_message.h"
#include "sending_board.h"
#include "tirm/mezrom_store.h"
#include "tirm/resource_map_messages.h"
#include "tirm/tirm_channel.h"

namespace {

using namespace boardsim;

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
        for (const SentMessage& sent : board.sent) {
            const std::vector<uint8_t>& m = sent.bytes;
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
