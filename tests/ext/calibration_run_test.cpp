// A calibration run is one unit: Calibrate waits until every ROM command of the run is answered
// or timed out, an erase writes only the run's own members, the run ends when its last command
// ends (also inside a box's loop), and a member whose write was confirmed before its board went
// keeps its row. A step's block and a recording hold only the samples that came after their
// start, a block loaded again leaves only itself in its files, and a block that gets no data
// ends its channel's step (procedure_bench.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/calibration_run.h"
#include "dialog/tree_node.h"
#include "ext_log_capture.h"
#include "files/calibration_report.h"
#include "procedure_bench.h"

namespace {

constexpr ChannelKey kA{0, 0x10}, kB{0, 0x11}, kC{1, 0x10};
constexpr int16_t kForeignSample = 7;  // far below every wire's signal in these tests

class RunBench : public ProcedureBench {
  public:
    void RunUntil(ChannelKey key, uint8_t state) {
        for (int round = 0; round < 200 && Record(key).state != state; ++round) {
            Answer();
            if (Record(key).state == state || !FireNextTimer()) break;
        }
        ASSERT_EQ(Record(key).state, state);
    }
    // The report's rows as board, channel address word and the fields up to Mul0.
    std::vector<std::vector<std::string>> Rows() const {
        std::vector<std::vector<std::string>> rows;
        std::istringstream lines(testsupport::ReadFile(directory.file(kCalibrationReportName)));
        std::string line;
        std::getline(lines, line);  // the header
        while (std::getline(lines, line)) {
            std::vector<std::string> fields(1);
            for (char c : line) {
                if (c == ',' && fields.size() < 8)
                    fields.emplace_back();
                else
                    fields.back() += c;
            }
            rows.push_back(fields);
        }
        return rows;
    }
    size_t WritesTo(ChannelKey key) const {
        size_t writes = 0;
        for (const Command& command : Commands(TIRM_CMD_WRITE_MEZROM))
            writes += ChannelKey(command.board, command.address) == key;
        return writes;
    }
    // DATA of the channel with W0 and W1 at the foreign sample, queued and not yet handled.
    void QueueForeignData(ChannelKey key, int messages) {
        std::vector<uint8_t> payload(50 * 8, 0);
        for (size_t f = 0; f < 50; ++f) {
            WriteU16(payload.data() + 8 * f, kForeignSample);
            WriteU16(payload.data() + 8 * f + 2, kForeignSample);
        }
        const Message data = TirmReply(key.first, key.second, TIRM_MSG_DATA, 4, payload);
        for (int i = 0; i < messages; ++i)
            ASSERT_EQ(dialog->PostBoardMessage(data.data(), static_cast<uint32_t>(data.size()), nullptr), 0);
    }
    bool Enabled(int control) { return view->controls.at(control).enabled; }
};

class CalibrationRunTest : public ::testing::Test, public RunBench {
  protected:
    ExtLogCapture log;
};

const char* kAlreadyRunning = "Каналы уже калибруются";

// B fails its direct step and waits for its erase, which its board answers late: the run is
// not over, so Calibrate stays disabled and refuses, and one summary of three rows comes when
// the erase has timed out.
TEST_F(CalibrationRunTest, CalibrateWaitsForTheRunsLastRomCommand) {
    bench[kB].deadDirectStep = true;
    bench[kB].answersWrites = false;
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    RunUntil(kC, CS_CALIBRATED);
    ASSERT_EQ(Record(kB).state, CS_FAILED);
    ASSERT_EQ(dialog->Calibrating(), 0);
    EXPECT_FALSE(Enabled(IDC_CALIBRATE));
    const size_t startsBefore = Commands(TIRM_CMD_ACQUIRE).size();
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    EXPECT_EQ(Captions().back(), kAlreadyRunning);
    EXPECT_EQ(Commands(TIRM_CMD_ACQUIRE).size(), startsBefore);
    EXPECT_TRUE(view->summaries.empty());

    Settle();
    EXPECT_TRUE(Enabled(IDC_CALIBRATE));
    ASSERT_EQ(view->summaries.size(), 1u);
    EXPECT_EQ(Rows().size(), 3u);
}

// B failed in an earlier run; it is checked again while a run of A alone is on: the end of
// A's run writes A's coefficients and erases nothing of B's.
TEST_F(CalibrationRunTest, AnEraseWritesOnlyTheRunsMembers) {
    bench[kB].deadDirectStep = true;
    SetChecked(kC, false);
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    Settle();
    ASSERT_EQ(Record(kB).state, CS_FAILED);
    ASSERT_EQ(WritesTo(kB), 1u);

    for (ChannelKey key : kChannels) bench[key].acquisitions = 0;
    SetChecked(kA, true);
    SetChecked(kB, false);
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    SetChecked(kB, true);
    Settle();
    EXPECT_EQ(Record(kA).state, CS_CALIBRATED);
    EXPECT_EQ(WritesTo(kA), 2u);
    EXPECT_EQ(WritesTo(kB), 1u) << "B is no member of the second run";
    EXPECT_EQ(Record(kB).state, CS_FAILED);
}

// The run's last write is answered inside the loop of a box that another handler opened: the
// report and the summary come then, not when the box closes.
TEST_F(CalibrationRunTest, TheRunEndsWhenItsLastCommandEndsAlsoUnderABox) {
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    RunUntil(kC, CS_CALIBRATED);
    ASSERT_EQ(Record(kB).state, CS_ROM_WRITE_PAUSE);
    size_t summariesUnderTheBox = 0;
    view->whileMessageShown = [&](const ShownMessage&) {
        view->whileMessageShown = nullptr;
        Settle();
        summariesUnderTheBox = view->summaries.size();
    };
    view->answers.push_back(MessageAnswer::No);
    dialog->OnEraseCommand();
    EXPECT_EQ(summariesUnderTheBox, 1u);
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_EQ(view->summaries.size(), 1u);
}

// Board 0 is reset (a link loss) while B's write is still to come: A, whose write was
// confirmed, keeps its calibrated row with its coefficients; B is stopped.
TEST_F(CalibrationRunTest, AWriteConfirmedBeforeALinkLossKeepsItsRow) {
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    RunUntil(kC, CS_CALIBRATED);
    ASSERT_EQ(Record(kA).state, CS_CALIBRATED);
    ASSERT_EQ(Record(kB).state, CS_ROM_WRITE_PAUSE);
    const double mul0 = Record(kA).Mul0;
    Deliver(ResMapHeader(0, 0));
    Settle();
    std::vector<std::vector<std::string>> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][5], "calibrated");
    EXPECT_DOUBLE_EQ(std::stod(rows[0][6]), mul0);
    EXPECT_EQ(rows[1][5], "stopped");
    EXPECT_EQ(rows[2][5], "calibrated");
}

// The dialog closes while B's write is sent and unanswered: B is stopped, not failed.
TEST_F(CalibrationRunTest, ADialogClosedDuringASentWriteReportsItStopped) {
    bench[kB].answersWrites = false;
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    RunUntil(kB, CS_ROM_WRITE);
    Answer();
    dialog->OnCloseDlg();
    std::vector<std::vector<std::string>> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][5], "calibrated");
    EXPECT_EQ(rows[1][5], "stopped");
    EXPECT_EQ(rows[2][5], "calibrated");
}

// A live view streams A, and six of its messages are still queued when the sine step takes
// the stream over (and, in the second case, when a recording does): none of their samples
// reaches the block or the files.
TEST_F(CalibrationRunTest, MessagesQueuedBeforeAStartAreNotItsSamples) {
    enum class Start { SineStep, Recording };
    for (Start start : {Start::SineStep, Start::Recording}) {
        SCOPED_TRACE(static_cast<int>(start));
        RunBench fresh;
        fresh.SetChecked(kB, false);
        fresh.SetChecked(kC, false);
        fresh.view->SetControlChecked(IDC_OSC_W0, true);
        ASSERT_TRUE(fresh.dialog->OpenSignalView(kA.first, kA.second));
        fresh.QueueForeignData(kA, 6);
        if (start == Start::SineStep) {
            fresh.Calibrate({MessageAnswer::Ok, MessageAnswer::Cancel});
        } else {
            fresh.dialog->OnOscillogramsButton();
            fresh.bench[kA].framesPerStart = 1000;
        }
        fresh.Answer();  // the six queued ones first, then the new stream's block
        const ChannelRecord& a = fresh.Record(kA);
        if (start == Start::SineStep) {
            EXPECT_EQ(a.loaded, kBlockSamples);
        }
        for (int i = 0; i < kBlockSamples && i < a.loaded; ++i)
            ASSERT_NE(a.samples[STREAM_W0][i], kForeignSample) << "sample " << i;
        fresh.dialog->OnStopButton();
        for (const std::string& path : fresh.OscFiles("W0")) {
            const std::string bytes = testsupport::ReadFile(path);
            ASSERT_GE(bytes.size(), 2u);
            EXPECT_NE(static_cast<int16_t>(static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8),
                      kForeignSample);
        }
    }
}

// A message lost while the block loads makes it load again: its W0 file then holds the one
// block the analysis used, 4096 bytes.
TEST_F(CalibrationRunTest, ABlockLoadedAgainLeavesOnlyItselfInItsFiles) {
    SetChecked(kB, false);
    SetChecked(kC, false);
    view->SetControlChecked(IDC_OSC_W0, true);
    bench[kA].framesPerStart = 1000;
    Calibrate({MessageAnswer::Ok, MessageAnswer::Cancel});
    Answer();
    ASSERT_EQ(Record(kA).loaded, 1000);
    const Message filler = TirmReply(kC.first, kC.second, TIRM_MSG_DATA, 4, std::vector<uint8_t>(50 * 8, 0));
    while (dialog->PostBoardMessage(filler.data(), static_cast<uint32_t>(filler.size()), nullptr) == 0) {
    }
    const Message lost = TirmReply(0, kA.second, TIRM_MSG_DATA, 4, std::vector<uint8_t>(50 * 8, 0));
    ASSERT_EQ(dialog->PostBoardMessage(lost.data(), static_cast<uint32_t>(lost.size()), nullptr), 3);
    for (int drain = 0; drain < 100; ++drain) dialog->OnBoardMessages();
    CompleteBlock(kA);  // the rest of the block, after the hole: it is loaded again
    ASSERT_EQ(Record(kA).loaded, 0);
    bench[kA].framesPerStart = 0;
    CompleteBlock(kA);
    ASSERT_EQ(Record(kA).timer, ChannelTimer::AnalysisPause);
    const std::vector<std::string> files = OscFiles("W0");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(files[0]), 4096u);
}

// C's acquisition gets no data (its start never reached the board), or stops after 100 frames:
// after three times the block's time without data C fails with a text, the counts come right
// and A and B go on to be calibrated.
TEST_F(CalibrationRunTest, AStepsBlockWithoutDataFailsItsChannel) {
    struct Case {
        bool streams;
        unsigned frames;
        uint64_t failsAtMs;  // after the sine step's start
    } cases[] = {{false, 0, 12288}, {true, 100, 2 * 12288}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        RunBench fresh;
        fresh.bench[kC].streamsBlocks = c.streams;
        fresh.bench[kC].framesPerStart = c.frames;
        const uint64_t start = fresh.clock.nowMs;
        fresh.Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
        fresh.RunUntil(kC, CS_FAILED);
        EXPECT_EQ(fresh.clock.nowMs, start + c.failsAtMs);
        EXPECT_EQ(fresh.Record(kC).failureText, "Загрузка данных: нет данных за 12 сек");
        EXPECT_EQ(fresh.dialog->Calibrating(), 2);
        size_t stopsOfC = 0;
        for (const Command& command : fresh.Commands(TIRM_CMD_ACQUIRE))
            stopsOfC += ChannelKey(command.board, command.address) == kC && command.argument == 0 &&
                        command.atMs == start + c.failsAtMs;
        EXPECT_EQ(stopsOfC, 1u);
        fresh.Settle();
        EXPECT_EQ(fresh.Record(kA).state, CS_CALIBRATED);
        EXPECT_EQ(fresh.Record(kB).state, CS_CALIBRATED);
        EXPECT_EQ(fresh.Record(kC).state, CS_FAILED);
        EXPECT_EQ(fresh.dialog->Calibrating(), 0);
        EXPECT_TRUE(fresh.Enabled(IDC_CALIBRATE));
        ASSERT_EQ(fresh.view->summaries.size(), 1u);
        EXPECT_EQ(fresh.view->summaries[0].text.rfind("Откалибровано: 2, не откалибровано: 1", 0), 0u);
    }
    const std::vector<CapturedLine> lines = log.Matching("Загрузка данных: нет данных за 12 сек");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, EXT_LOG_ERROR);
    EXPECT_NE(lines[0].text.find("[Board=1,Mez=0,MezChannel=0]"), std::string::npos) << lines[0].text;
}

// A board rebuilt during a run frees its items, and the allocator may make the new tree's item
// for the same channel at a freed member's address: that item did not join the run.
TEST(CalibrationRunMembers, AnItemMadeWhereAMembersItemWasFreedIsNotTheMember) {
    constexpr uint32_t kBoard = 0, kAddress = 0x10;
    const ResourceEntry entry = ResourceEntry::Make(0x00140000u | kAddress, kEntryTypeChannel);
    alignas(TreeNode) unsigned char place[sizeof(TreeNode)];
    TreeNode* joined = new (place) TreeNode;
    joined->record = std::make_unique<ChannelRecord>(entry, kBoard, 0, 0);
    joined->Channel()->state = CS_SINE_LOAD;
    CalibrationRun run;
    run.Join(kBoard, kAddress, joined, *joined->Channel());
    const CalibrationRun::Lookup filed = [&](uint32_t, uint32_t) -> TreeNode* { return joined; };
    EXPECT_TRUE(run.Has(kBoard, kAddress, joined));
    EXPECT_FALSE(run.Over(filed));

    joined->~TreeNode();
    TreeNode* rebuilt = new (place) TreeNode;
    rebuilt->record = std::make_unique<ChannelRecord>(entry, kBoard, 0, 0);
    rebuilt->Channel()->state = CS_ROM_WRITE_PAUSE;  // busy with something of its own
    ASSERT_EQ(static_cast<void*>(rebuilt), static_cast<void*>(joined));
    const CalibrationRun::Lookup refiled = [&](uint32_t, uint32_t) -> TreeNode* { return rebuilt; };
    EXPECT_FALSE(run.Has(kBoard, kAddress, rebuilt));
    EXPECT_TRUE(run.Over(refiled)) << "the member whose item went has left the run";
    rebuilt->~TreeNode();
}

}  // namespace
