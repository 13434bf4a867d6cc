// The DATA streams of the simulated TIRM channels: their messages, their pace on the board's
// clock (also with the bench's speed-up), and the difference channels the board computes from
// its ROM words.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "common/tirm_fixed_point.h"
#include "tirm/resource_map_messages.h"
#include "tirm/tirm_channel.h"
#include "tirm_fixture.h"

namespace simtest {
namespace {

using Clock = std::chrono::steady_clock;

class TirmStreamTest : public TirmFixture {
  protected:
    // The DATA messages of the channel among the board's messages from index from.
    std::vector<Event> DataMessages(uint32_t board, uint16_t channel, size_t from) {
        std::vector<Event> messages = Messages(board), out;
        for (size_t i = from; i < messages.size(); ++i) {
            const uint8_t* m = messages[i].data.data();
            if (messages[i].data.size() >= kTirmHeaderSize && MessageFormat(m) == kFormatTirm &&
                TirmCode(m) == TIRM_MSG_DATA && TirmChannelAddress(MessageSource(m).word) == channel)
                out.push_back(messages[i]);
        }
        return out;
    }
    static std::string Speed(uint32_t speed) {
        return std::string(kQuietBench) + "[Tirm]\nSpeed=" + std::to_string(speed) + "\n";
    }
};

TEST_F(TirmStreamTest, AcquireStartsFramesOfFourWordsAndStopEndsThem) {
    Start(Speed(100), false);
    size_t before = Messages(0).size();
    std::vector<TirmFrame> frames = Block(0, 0x23, 1000);
    size_t stopped = Messages(0).size();
    EXPECT_GE(frames.size(), 1000u);

    std::vector<Event> data = DataMessages(0, 0x23, before);
    ASSERT_FALSE(data.empty());
    uint32_t channelWord = boardsim::TirmChannelWord(0, 0, 0x23);
    for (const Event& e : data) {
        const uint8_t* m = e.data.data();
        uint32_t payload = TirmPayloadLength(m);
        EXPECT_EQ(MessageLength(m), e.data.size());
        EXPECT_EQ(e.data.size(), kTirmHeaderSize + payload);
        EXPECT_EQ(TirmArgument(m), 4u) << "4 words per frame";
        EXPECT_EQ(payload % 8, 0u);
        EXPECT_GE(payload / 8, boardsim::kMinFramesPerMessage);
        EXPECT_LE(payload / 8, boardsim::kMaxFramesPerLateMessage);
        EXPECT_LT(e.data.size(), 8192u / 2) << "well under the host's receive buffer";
        EXPECT_EQ(MessageSource(m).word, channelWord);
        EXPECT_EQ(MessageDestination(m).word, TirmCommandSource(channelWord));
    }
    // Nothing comes after the stop (the block's messages end before the sync's answer).
    size_t later = Sync(0);
    EXPECT_EQ(DataMessages(0, 0x23, stopped).size(), 0u) << later;
}

// At real speed a message is due every 20 to 100 ms, so only a board thread woken more than
// 20 ms late (a very busy machine) sends a longer one.
TEST_F(TirmStreamTest, MessagesHoldTwentyToAHundredMillisecondsOfSignal) {
    Start(Speed(1), false);
    size_t before = Messages(0).size();
    Block(0, 0x10, 600);
    std::vector<Event> data = DataMessages(0, 0x10, before);
    std::set<uint32_t> sizes;
    size_t regular = 0;
    for (const Event& e : data) {
        uint32_t frames = TirmPayloadLength(e.data.data()) / 8;
        sizes.insert(frames);
        regular += frames >= 10 && frames <= 50;
    }
    EXPECT_GE(regular * 2, data.size()) << "most messages, unless the board woke up late";
    EXPECT_GE(sizes.size(), 5u) << "the length varies";
}

struct PaceCase {
    uint32_t speed;
    size_t frames;  // one second of the board's clock
};

// How late the last frame of a block may reach the host: a machine busy with other work can keep
// the board's thread and the delivery thread from a CPU for a while. A stream at half its pace
// would be a whole second late.
constexpr double kLatenessAllowedSeconds = 0.5;

class TirmPace : public TirmStreamTest, public ::testing::WithParamInterface<PaceCase> {};

// 500 frames per second of signal time, Speed times as many per second of the board's clock:
// never ahead of the clock, and not far behind it (kLatenessAllowedSeconds).
TEST_P(TirmPace, FollowsTheBoardsClock) {
    const PaceCase& c = GetParam();
    Start(Speed(c.speed), false);
    size_t before = Messages(0).size();
    Clock::time_point start = Clock::now();
    std::vector<TirmFrame> frames = Block(0, 0x11, c.frames);
    double perSecond = 500.0 * c.speed;
    size_t total = 0;
    double lastSeconds = 0;
    for (const Event& e : DataMessages(0, 0x11, before)) {
        total += TirmPayloadLength(e.data.data()) / 8;
        double seconds = std::chrono::duration<double>(e.when - start).count();
        EXPECT_LE(total, perSecond * seconds + 1) << "frame " << total << " before it was due";
        if (total >= c.frames && lastSeconds == 0) lastSeconds = seconds;
    }
    ASSERT_GT(lastSeconds, 0);
    EXPECT_LE(lastSeconds, static_cast<double>(c.frames) / perSecond + kLatenessAllowedSeconds);
}

INSTANTIATE_TEST_SUITE_P(Speeds, TirmPace, ::testing::Values(PaceCase{1, 500}, PaceCase{20, 10000}),
                         [](const auto& info) { return "Speed" + std::to_string(info.param.speed); });

// The board computes UW and US from W0 and W1 with the ROM words it holds at the time.
class TirmDifference : public TirmStreamTest, public ::testing::WithParamInterface<MezRomRecord> {};

TEST_P(TirmDifference, FollowsTheRomWords) {
    Start(Speed(100), false);
    const MezRomRecord rom = GetParam();
    if (!rom.IsErased()) WriteRom(0, 0x12, rom);
    std::vector<TirmFrame> frames = Block(0, 0x12, 300);
    ASSERT_FALSE(frames.empty());
    std::set<int16_t> w0s;
    for (const TirmFrame& f : frames) {
        DiffSample d = CalcDiffSample(f.w0, f.w1, rom);
        ASSERT_EQ(f.uw, d.uw) << f.w0 << " " << f.w1;
        ASSERT_EQ(f.us, d.us) << f.w0 << " " << f.w1;
        w0s.insert(f.w0);
    }
    EXPECT_GT(w0s.size(), 20u) << "the sine sweeps the converter";
}

INSTANTIATE_TEST_SUITE_P(Records, TirmDifference,
                         ::testing::Values(MezRomRecord::Erased(), MezRomRecord{32768, 0, 32000},
                                           MezRomRecord{0x8123, -5, 0x7D10}, MezRomRecord{40000, 300, 50000},
                                           MezRomRecord{0, -32768, 1}));

TEST_F(TirmStreamTest, AStreamEndsWhenTheLinkCloses) {
    Start(Speed(100), false);
    Command(0, 0x10, TIRM_CMD_ACQUIRE, 1);
    ASSERT_TRUE(Recorder::Get().WaitFor([](const std::vector<Event>& events) {
        for (const Event& e : events)
            if (e.data.size() >= kTirmHeaderSize && MessageFormat(e.data.data()) == kFormatTirm) return true;
        return false;
    }));
    EXPECT_FALSE(sim.Run(0, VEXOIOCTL_DISCONNECT).Failed());
    EXPECT_FALSE(sim.Run(0, VEXOIOCTL_CONNECT).Failed());
    size_t reconnected = Sync(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // 1000 frames' time at this speed
    EXPECT_TRUE(DataMessages(0, 0x10, reconnected).empty());
}

TEST_F(TirmStreamTest, AnAcquisitionArgumentOtherThanZeroOrOneIsReported) {
    Start(Speed(100), false);
    Command(0, 0x10, TIRM_CMD_ACQUIRE, 2);
    Sync(0);
    EXPECT_EQ(Texts(0, "TIRM channel 0x010: acquisition argument 2 not served (0 stop, 1 start)").size(), 1u);
    EXPECT_TRUE(DataMessages(0, 0x10, 0).empty());
}

}  // namespace
}  // namespace simtest
