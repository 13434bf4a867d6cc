// Escape while extension threads queue messages as fast as they can and the boards flood the
// host: the program must end cleanly, destroy each extension once no offer is in progress, and
// join the extension threads before their DESTROY returns.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host_run.h"

namespace exthost {
namespace {

std::string HexOf(const std::string& text) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char ch : text) {
        hex.push_back(kDigits[ch >> 4]);
        hex.push_back(kDigits[ch & 0xF]);
    }
    return hex;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

struct LoadCase {
    const char* name;
    const char* bench;
    const char* hammerPlan;    // plan of the hammering extension ("" for its defaults)
    const char* recorderPlan;  // plan of the recording extension
    bool bySignal;             // SIGINT instead of Escape
};
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class EscapeUnderLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(EscapeUnderLoad, EndsCleanly) {
    const LoadCase& c = GetParam();
    HostRun run;
    run.SetBench(c.bench);
    run.AddExtension("probe_hammer", "a_hammer.dll");
    run.AddExtension("probe_recorder", "b_recorder.dll");
    run.SetPlan("a_hammer.dll", c.hammerPlan);
    run.SetPlan("b_recorder.dll", c.recorderPlan);
    ASSERT_TRUE(run.Start(HostRun::PciBoards(2)));
    // Let the load build up: floods from board 1 and board 0's answers to the hammer's messages.
    const std::string answer = HexOf("Message to module 0x13 not served");
    ASSERT_TRUE(run.WaitUntil(
        [&] {
            std::string rec = run.ReadRecordFile("b_recorder.dll.rec");
            return Count(rec, "src=1010") >= 500 && Count(rec, answer) >= 100;
        },
        20000));
    platform::ProcessOutcome r =
        c.bySignal ? run.FinishBySignal(platform::ChildProcess::SigInt(), 60000) : run.Finish(60000);
    ASSERT_TRUE(r.exited) << "signal " << r.termSignal << (r.timedOut ? " (timed out: deadlock?)" : "");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(SanitizerReport(r.err), "");

    // The hammer's threads ran until DESTROY and were joined in it; pAppIOCtl only ever
    // answered queued or no room.
    std::vector<Record> hammer = run.Records("a_hammer.dll");
    const Record* summary = nullptr;
    for (const Record& rec : hammer)
        if (rec.line.rfind("hammer ", 0) == 0) summary = &rec;
    ASSERT_NE(summary, nullptr);
    EXPECT_GT(summary->Number("r0"), 0u) << summary->line;
    EXPECT_EQ(summary->Number("r1"), 0u) << summary->line;
    EXPECT_EQ(summary->Number("rother"), 0u) << summary->line;
    ASSERT_FALSE(hammer.empty());
    EXPECT_EQ(hammer.back().line.rfind("code=3 ", 0), 0u) << hammer.back().line;

    // No call overlapped a DESTROY or came after it, in either extension.
    for (const char* name : {"a_hammer.dll", "b_recorder.dll"}) {
        std::vector<Record> records = run.Records(name);
        for (const Record& rec : records) {
            EXPECT_EQ(rec.line.find("OVERLAP"), std::string::npos) << name << ": " << rec.line;
            EXPECT_EQ(rec.line.find("AFTER DESTROY"), std::string::npos) << name << ": " << rec.line;
        }
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().line.rfind("code=3 ", 0), 0u) << name << ": " << records.back().line;
        EXPECT_EQ(WithCode(records, 3).size(), 1u) << name;
    }
    std::vector<LogLine> pc = run.Log("PC.log");
    EXPECT_EQ(FindLine(pc, "VEXOEXTDLLIOCTL_DESTROY"), -1);
    EXPECT_EQ(FindLine(pc, "FreeLibrary"), -1);
    EXPECT_EQ(FindLine(pc, "Can't destroy VEXO objects"), -1);
}

INSTANTIATE_TEST_SUITE_P(Cases, EscapeUnderLoad,
                         ::testing::Values(
                             // Four threads, each message answered by board 0; both boards flood the host.
                             LoadCase{"HammerAndFlood",
                                      "[Bench]\nPciBoards=2\n[Pci1]\nCpu=1\n"
                                      "[Board0]\nFloodCount=1000000\nFloodBurst=20\nFloodPeriodMs=1\n"
                                      "[Board1]\nFloodCount=1000000\nFloodBurst=20\nFloodPeriodMs=1\n",
                                      "", "offerdelay 20\n", false},
                             // Eight threads with messages of 2 KiB that fill the host's queue, slow offers.
                             LoadCase{"FullQueueSlowOffers",
                                      "[Bench]\nPciBoards=2\n[Pci1]\nCpu=1\n"
                                      "[Board1]\nFloodCount=1000000\nFloodBurst=5\nFloodPeriodMs=1\n",
                                      "hammer 8 0x00130000 2048\n", "offerdelay 200\n", false},
                             // The same load, ended by an interrupt signal.
                             LoadCase{"HammerAndFloodThenSignal",
                                      "[Bench]\nPciBoards=2\n[Pci1]\nCpu=1\n"
                                      "[Board0]\nFloodCount=1000000\nFloodBurst=20\nFloodPeriodMs=1\n"
                                      "[Board1]\nFloodCount=1000000\nFloodBurst=20\nFloodPeriodMs=1\n",
                                      "", "offerdelay 20\n", true}),
                         [](const ::testing::TestParamInfo<LoadCase>& info) {
                             return std::string(info.param.name);
                         });

// A stop during bring-up (a board that never answers its connect) destroys the extensions
// while their threads queue into a queue that nobody empties yet.
TEST(StopDuringBringUp, DestroysTheExtensions) {
    HostRun run;
    run.SetBench("[Bench]\nPciBoards=1\n[Board0]\nFault.CONNECT=never\n");
    run.AddExtension("probe_hammer", "a_hammer.dll");
    run.AddExtension("probe_recorder", "b_recorder.dll");
    ASSERT_TRUE(run.Start(HostRun::PciBoards(1)));
    ASSERT_TRUE(run.WaitForOutput("Connecting to board 0 (index=0)..."));
    ASSERT_TRUE(run.WaitUntil([&] {
        return run.ReadRecordFile("a_hammer.dll.rec").find("first refusal: queue full") != std::string::npos;
    }));
    platform::ProcessOutcome r = run.FinishBySignal(platform::ChildProcess::SigTerm());
    ASSERT_TRUE(r.exited) << "signal " << r.termSignal << (r.timedOut ? " (timed out)" : "");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(SanitizerReport(r.err), "");
    for (const char* name : {"a_hammer.dll", "b_recorder.dll"}) {
        std::vector<Record> records = run.Records(name);
        ASSERT_FALSE(records.empty()) << name;
        EXPECT_EQ(records.back().line.rfind("code=3 ", 0), 0u) << name << ": " << records.back().line;
        EXPECT_TRUE(WithCode(records, 68).empty()) << name << ": the board never connected";
    }
    // Nothing is relayed before the run loop: the queue filled up and stayed full. Records of
    // 4 + 16 bytes, one place always left free: 6553 fit into 131072 bytes.
    int summaries = 0;
    for (const Record& rec : run.Records("a_hammer.dll")) {
        if (rec.line.rfind("hammer ", 0) != 0) continue;
        ++summaries;
        EXPECT_EQ(rec.Number("r0"), 6553u) << rec.line;
        EXPECT_GT(rec.Number("r3"), 0u) << rec.line;
        EXPECT_EQ(rec.Number("r1"), 0u) << rec.line;
        EXPECT_EQ(rec.Number("rother"), 0u) << rec.line;
    }
    EXPECT_EQ(summaries, 1);
}

}  // namespace
}  // namespace exthost
