// Sixteen boards of 32 TIRM channels each, all streaming at the bench's own pace, as a
// recording of 512 channels runs them. Their streams' passes fall on the same grid point, and
// the library serves them with one wake-up a tick: one thread runs the passes of all the boards
// that are idle, and the delivery thread is woken once for all of them. Counted, not timed: the
// wake-ups in a window against the ticks the window holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/board_message.h"
#include "tirm/tirm_bench.h"
#include "tirm/tirm_module.h"
#include "tirm_fixture.h"

namespace simtest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kBoards = 16;
constexpr uint16_t kChannelsPerBoard = 32;  // four TIRM8
constexpr double kSineHz = 7;

std::string SixteenBoardsBench() {
    std::string bench = std::string(kQuietBench) + "PciBoards=" + std::to_string(kBoards) + "\n";
    for (uint32_t b = 0; b < kBoards; ++b)
        bench += "[Pci" + std::to_string(b) + "]\nCpu=" + (b % 2 == 0 ? "1" : "2") + "\n[Tirm" +
                 std::to_string(b) + "]\nMap=board, tirm8 1, tirm8 2, tirm8 3, tirm8 4\n";
    return bench + "[Tirm]\nSpeed=1\nScript=sine 7 220\n";
}

class TirmSharedDeadlinesTest : public TirmFixture {
  protected:
    void StartStreaming() {
        Start(SixteenBoardsBench(), false);
        for (uint32_t b = 1; b < kBoards; ++b) BringUp(b);
        for (uint32_t b = 0; b < kBoards; ++b) {
            for (uint16_t c = 0; c < kChannelsPerBoard; ++c) Command(b, Channel(c), TIRM_CMD_ACQUIRE, 1);
            Sync(b);
        }
    }
    // The address of the board's c-th channel: mezzanine slots 1..4, eight channels each.
    static uint16_t Channel(uint16_t c) {
        return static_cast<uint16_t>((1 + c / 8) * boardsim::kChannelsPerMezzanineSlot + c % 8);
    }
    boardsim::SimBoardStats Stats(uint32_t board) {
        boardsim::SimBoardStats s{};
        EXPECT_EQ(sim.Call(board, boardsim::VEXOSIM_IOCTL_GET_STATS, nullptr, 0, &s, sizeof s), 0u);
        return s;
    }
};

TEST_F(TirmSharedDeadlinesTest, OneWakeUpATickServesTheStreamsOfAllBoards) {
    StartStreaming();
    ASSERT_FALSE(HasFatalFailure());
    boardsim::SimBoardStats before[kBoards];
    for (uint32_t b = 0; b < kBoards; ++b) before[b] = Stats(b);
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    boardsim::SimBoardStats after[kBoards];
    for (uint32_t b = 0; b < kBoards; ++b) after[b] = Stats(b);
    const auto elapsed = Clock::now() - start;
    const double ticks = std::chrono::duration<double>(elapsed) / boardsim::kSendTick;

    uint32_t boardSleeps = 0;
    for (uint32_t b = 0; b < kBoards; ++b) {
        boardSleeps += after[b].boardThreadSleeps - before[b].boardThreadSleeps;
        // Every board's streams were served, and by the shared thread.
        EXPECT_GT(after[b].messagesDelivered, before[b].messagesDelivered) << "board " << b;
        EXPECT_GT(after[b].passesOnDeadlineThread, before[b].passesOnDeadlineThread) << "board " << b;
    }
    // Nothing was asked of the boards meanwhile: their own threads slept through the window
    // (one sleep each for the end of the last request's wait, at most).
    EXPECT_LE(boardSleeps, kBoards) << ticks << " ticks";
    const uint32_t deadlineSleeps = after[0].deadlineThreadSleeps - before[0].deadlineThreadSleeps;
    const uint32_t deliverySleeps = after[0].deliveryThreadSleeps - before[0].deliveryThreadSleeps;
    // One sleep a tick at most (a few more for waits that a spurious wake-up cut short); a
    // loaded machine makes fewer, each pass then serving more frames.
    EXPECT_LE(deadlineSleeps, ticks * 1.1 + 3);
    // The delivery thread is woken once by each pass of all boards, not once by each board.
    EXPECT_LE(deliverySleeps, deadlineSleeps + 3) << ticks << " ticks";
}

// The sine of the bench is slow beside the frame rate: from frame to frame W0 moves by at most
// its amplitude times 2 pi f / 500, and noise. A frame lost, doubled or out of its place (a
// message of another pass in between) jumps by a good part of the amplitude.
size_t SineJumps(const std::vector<TirmFrame>& frames) {
    int amplitude = 0;
    for (const TirmFrame& f : frames) amplitude = std::max(amplitude, std::abs(static_cast<int>(f.w0)));
    const double most = amplitude * 2 * 3.14159265 * kSineHz / 500 * 1.3 + 40;
    size_t jumps = 0;
    for (size_t i = 1; i < frames.size(); ++i) jumps += std::abs(frames[i].w0 - frames[i - 1].w0) > most;
    return jumps;
}

// Board 0 is asked something all the while, so that its passes fall now to the deadline thread
// and now to its own.
TEST_F(TirmSharedDeadlinesTest, EveryBoardsChannelsKeepTheirFramesInOrder) {
    StartStreaming();
    ASSERT_FALSE(HasFatalFailure());
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < end) Sync(0);
    for (uint32_t b = 0; b < kBoards; ++b)
        for (uint16_t c = 0; c < kChannelsPerBoard; ++c) Command(b, Channel(c), TIRM_CMD_ACQUIRE, 0);
    for (uint32_t b = 0; b < kBoards; ++b) {
        const size_t last = Sync(b);
        const boardsim::SimBoardStats s = Stats(b);
        EXPECT_EQ(s.messagesFifoOverflow + s.messagesRefusedByHost + s.messagesDiscarded, 0u) << "board " << b;
        EXPECT_EQ(s.messagesDelivered, Messages(b).size()) << "board " << b;
        for (uint16_t c = 0; c < kChannelsPerBoard; ++c) {
            std::vector<TirmFrame> frames = Frames(b, Channel(c), 0, last);
            // 300 ms at 500 frames a second, less the frames of the message the stop cut short.
            EXPECT_GE(frames.size(), 80u) << "board " << b << " channel " << Channel(c);
            EXPECT_EQ(SineJumps(frames), 0u) << "board " << b << " channel " << Channel(c);
        }
    }
}

}  // namespace
}  // namespace simtest
