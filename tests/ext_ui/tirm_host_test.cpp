// The plug-in in the real vexoio against the simulated default bench: the resource maps come in,
// every channel of the tree gets its ROM read, one after the other 70 ms apart. A small test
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
            }
        }
    }
    size_t ChannelCount() const {
        size_t n = 0;
        for (const auto& [board, set] : channels) n += set.size();
        return n;
    }
    // Every channel of every map read once per map its board sent, and nothing else read.
    bool EveryChannelReadOncePerMap() const {
        size_t expected = 0;
        for (const auto& [board, set] : channels)
            for (uint32_t address : set) {
                auto it = reads.find({board, address});
                if (it == reads.end() || it->second != headers.at(board)) return false;
                expected += static_cast<size_t>(it->second);
            }
        return expected == readTimes.size();
    }
};

TEST(TirmThroughTheHost, TheDefaultBenchsChannelsAreReadOneAfterTheOther70MsApart) {
    HostRun run;
    run.AddExtensionFrom(REPLY_CLOCK_PATH, "AReplyClock.dll");
    run.AddExtensionFrom(EXT_TIRM_PATH, "ExtTIRM.dll");
    ASSERT_TRUE(run.Start(HostRun::PciBoards(2)));
    auto heard = [&] { return Heard(run.Records("reply_clock")); };
    ASSERT_TRUE(run.WaitUntil(
        [&] {
            Heard h = heard();
            return h.headers.count(0) && h.headers.count(1) && h.ChannelCount() == 16 &&
                   h.EveryChannelReadOncePerMap();
        },
        30000))
        << run.ReadRecordFile("reply_clock.rec");
    // Nothing more comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Heard h = heard();
    EXPECT_TRUE(h.EveryChannelReadOncePerMap()) << run.ReadRecordFile("reply_clock.rec");
    EXPECT_EQ(h.channels[0],
              (std::set<uint32_t>{0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27}));
    EXPECT_EQ(h.channels[1], (std::set<uint32_t>{0x10, 0x11, 0x12, 0x13}));

    // The dialog thread pauses 70 ms before each read; the replies keep that spacing give or take
    // the boards' own delays.
    std::vector<long long> gaps;
    for (size_t i = 1; i < h.readTimes.size(); ++i) gaps.push_back(h.readTimes[i] - h.readTimes[i - 1]);
    ASSERT_FALSE(gaps.empty());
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
    for (const exthost::LogLine& line : pc)
        if (line.level == "ERROR" || line.level == "FATAL") ADD_FAILURE() << line.text;
}

}  // namespace
}  // namespace ext_ui_test
