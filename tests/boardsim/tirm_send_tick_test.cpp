// A board serves its TIRM streams on a tick: one pass sends the messages of every channel whose
// frames fell due since the last. Its messages must be those of a board that serves every
// channel at the moment its message is due, and none may leave later than a tick after that.
// The module and the channels run against a board of their own here, on times the test gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "common/board_message.h"
#include "common/resource_map.h"
#include "common/tirm_message.h"
#include "sending_board.h"
#include "tirm/bench_reference.h"
#include "tirm/mezrom_store.h"
#include "tirm/resource_map_messages.h"
#include "tirm/tirm_channel.h"
#include "tirm/tirm_module.h"

namespace {

using namespace boardsim;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// The DATA messages of each channel (by its address word), in the order sent.
std::map<uint32_t, std::vector<SentMessage>> ByChannel(const std::vector<SentMessage>& sent) {
    std::map<uint32_t, std::vector<SentMessage>> out;
    for (const SentMessage& s : sent)
        if (MessageFormat(s.bytes.data()) == kFormatTirm && TirmCode(s.bytes.data()) == TIRM_MSG_DATA)
            out[MessageSource(s.bytes.data()).word].push_back(s);
    return out;
}

TEST(TirmSendTick, APassSendsWhatEachChannelSendsOnTimeAtMostATickLate) {
    constexpr uint32_t kChannels = 32;  // four TIRM8, as on a full lab board
    TirmBench bench;
    for (uint8_t m = 1; m <= 4; ++m) AddTirmMezzanine(bench.boards[0].map, kMezzanineTirm8, m, 8);
    std::vector<uint16_t> addresses;
    for (const TirmMapItem& item : bench.boards[0].map)
        if (item.kind == TirmMapItem::Kind::Channel) addresses.push_back(item.channel);
    ASSERT_EQ(addresses.size(), kChannels);

    // Off the tick's grid, so that the streams' frames are not aligned with it.
    const SimTime start = SimTime(std::chrono::seconds(1000)) + microseconds(1300);
    const SimTime end = start + std::chrono::seconds(3);
    const std::vector<microseconds> wakeUpLate = {microseconds(0), microseconds(700), milliseconds(3)};

    // The board that serves each channel at the moment its message is due.
    SendingBoard onTime(bench);
    {
        BenchReference reference(bench.script);
        std::vector<TirmChannel> channels;
        channels.reserve(kChannels);
        for (uint16_t a : addresses) channels.emplace_back(bench, 0, 0, a, MezRomRecord::Erased(), &reference);
        for (TirmChannel& c : channels) {
            uint8_t acquire[kTirmHeaderSize];
            WriteTirmMessage(acquire, TirmChannelWord(0, 0, c.Address()), 0x0A140000, TIRM_CMD_ACQUIRE, 1,
                             nullptr, 0);
            c.Command(onTime, onTime.TirmRoms(), start, acquire);
        }
        for (;;) {
            TirmChannel* next = nullptr;
            for (TirmChannel& c : channels)
                if (!next || *c.NextDeadline() < *next->NextDeadline()) next = &c;
            if (*next->NextDeadline() > end) break;
            onTime.now = *next->NextDeadline();
            next->Advance(onTime, onTime.now);
        }
    }
    const auto expected = ByChannel(onTime.sent);
    ASSERT_EQ(expected.size(), kChannels);

    for (microseconds late : wakeUpLate) {
        SendingBoard ticking(bench);
        TirmModule module;
        for (uint16_t a : addresses) {
            uint8_t acquire[kTirmHeaderSize];
            WriteTirmMessage(acquire, TirmChannelWord(0, 0, a), 0x0A140000, TIRM_CMD_ACQUIRE, 1, nullptr, 0);
            module.OnMessage(ticking, start, acquire, sizeof acquire);
        }
        uint32_t passes = 0;
        for (;;) {
            std::optional<SimTime> deadline = module.NextDeadline();
            ASSERT_TRUE(deadline);
            EXPECT_EQ(deadline->time_since_epoch() % std::chrono::duration_cast<SimClock::duration>(kSendTick),
                      SimClock::duration::zero());
            if (*deadline > end) break;
            ticking.now = *deadline + late;
            module.OnDeadline(ticking, ticking.now);
            ++passes;
        }
        const auto got = ByChannel(ticking.sent);
        ASSERT_EQ(got.size(), kChannels) << late.count() << " us late";
        size_t messages = 0;
        for (const auto& [word, want] : expected) {
            const std::vector<SentMessage>& have = got.at(word);
            // The tick's pass may end before the on-time board's last message.
            ASSERT_GE(have.size() + 1, want.size()) << late.count() << " us late";
            for (size_t i = 0; i < std::min(have.size(), want.size()); ++i) {
                ASSERT_EQ(have[i].bytes, want[i].bytes) << "channel " << word << " message " << i;
                EXPECT_GE(have[i].at, want[i].at);
                EXPECT_LE(have[i].at - want[i].at, kSendTick + late) << "channel " << word << " message " << i;
            }
            messages += have.size();
        }
        // 32 channels send about 530 messages a second; a pass comes at most once a tick.
        EXPECT_LE(passes, (end - start) / kSendTick + 1);
        EXPECT_GT(messages, 3 * passes / 2);
    }
}

}  // namespace
