// The plug-in in the real vexoio against the simulated default bench: the resource maps come in,
// every channel of the tree gets its ROM read once, each board's reads 70 ms apart and the
// boards side by side. A small test
// extension loaded before ExtTIRM.dll (reply_clock_extension.cpp) notes when the maps and the
// ROM replies arrive.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "common/resource_map.h"
#include "host_run.h"

namespace ext_ui_test {
namespace {

using exthost::HostRun;
using exthost::Record;

struct Heard {
    std::map<uint32_t, int> headers;                     // by board
    std::map<uint32_t, std::set<uint32_t>> channels;     // by board: channel addresses of the maps
    std::map<std::pair<uint32_t, uint32_t>, int> reads;  // (board, channel address): ROM replies
    std::vector<long long> readTimes;                    // ms, in arrival order
    std::map<uint32_t, std::vector<long long>> readTimesOf;  // the same by board

    explicit Heard(const std::vector<Record>& records) {
        for (const Record& r : records) {
            if (r.line.rfind("header ", 0) == 0) {
                ++headers[r.Number("board")];
            } else if (r.line.rfind("entry ", 0) == 0 && r.HexNumber("type") == kEntryTypeChannel) {
                channels[r.Number("board")].insert(r.HexNumber("address") & 0xFFF);
            } else if (r.line.rfind("mezrom ", 0) == 0) {
                uint32_t source = r.HexNumber("source");
                ++reads[{source >> 28, source & 0xFFF}];
                readTimes.push_back(std::stoll(r.Value("ms")));
                readTimesOf[source >> 28].push_back(readTimes.back());
            }
        }
    }
    size_t ChannelCount() const {
        size_t n = 0;
        for (const auto& [board, set] : channels) n += set.size();
        return n;
    }
    // Every channel of the maps read once (a map sent again unchanged reads nothing), and
    // nothing else read.
    bool EveryChannelReadOnce() const {
        size_t expected = 0;
        for (const auto& [board, set] : channels)
            for (uint32_t address : set) {
                auto it = reads.find({board, address});
                if (it == reads.end() || it->second != 1) return false;
                ++expected;
            }
        return expected == readTimes.size();
    }
};

TEST(TirmThroughTheHost, EachBoardsChannelsAreReadOnce70MsApartBesideTheOtherBoards) {
    HostRun run;
    run.AddExtensionFrom(REPLY_CLOCK_PATH, "AReplyClock.dll");
    run.AddExtensionFrom(EXT_TIRM_PATH, "ExtTIRM.dll");
    ASSERT_TRUE(run.Start(HostRun::PciBoards(2)));
    auto heard = [&] { return Heard(run.Records("reply_clock")); };
    ASSERT_TRUE(run.WaitUntil(
        [&] {
            Heard h = heard();
            return h.headers.count(0) && h.headers.count(1) && h.ChannelCount() == 16 &&
                   h.EveryChannelReadOnce();
        },
        30000))
        << run.ReadRecordFile("reply_clock.rec");
    // Nothing more comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Heard h = heard();
    EXPECT_TRUE(h.EveryChannelReadOnce()) << run.ReadRecordFile("reply_clock.rec");
    EXPECT_EQ(h.channels[0],
              (std::set<uint32_t>{0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27}));
    EXPECT_EQ(h.channels[1], (std::set<uint32_t>{0x10, 0x11, 0x12, 0x13}));

    // Each board's reads go 70 ms apart; the replies keep that spacing give or take the boards'
    // own delays. The two boards read side by side: board 1's first record comes long before
    // board 0's last.
    std::vector<long long> gaps;
    for (const auto& [board, times] : h.readTimesOf)
        for (size_t i = 1; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
    ASSERT_FALSE(gaps.empty());
    ASSERT_EQ(h.readTimesOf[0].size(), 12u);
    ASSERT_EQ(h.readTimesOf[1].size(), 4u);
    EXPECT_LT(h.readTimesOf[1].front(), h.readTimesOf[0].back() - 300);
    EXPECT_GE(*std::min_element(gaps.begin(), gaps.end()), 50);
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    EXPECT_GE(gaps[gaps.size() / 2], 69);
    EXPECT_LE(gaps[gaps.size() / 2], 150);

    platform::ProcessOutcome outcome = run.Finish();
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.termSignal;
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(exthost::SanitizerReport(outcome.err), "");
    std::vector<exthost::LogLine> pc = run.Log("PC.log");
    EXPECT_GE(exthost::FindLine(pc, "ExtDLL: Success load and create 'ExtTIRM.dll' [1.0.09.7010]"), 0);
    EXPECT_GE(exthost::FindLine(pc, "ExtTIRM.dll: DlgThread started OK"), 0);
    EXPECT_EQ(exthost::CountLines(pc, "ExtTIRM.dll: SendResMapRequest()!"), 1);
    EXPECT_EQ(exthost::CountLines(pc, "ExtTIRM.dll: ROM records of 16 channels read in "), 1);
    for (const exthost::LogLine& line : pc)
        if (line.level == "ERROR" || line.level == "FATAL") ADD_FAILURE() << line.text;
}

}  // namespace
}  // namespace ext_ui_test
