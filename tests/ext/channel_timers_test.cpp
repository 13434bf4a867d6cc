// A channel's timer, stream and counts belong to what the channel does now: Stop, an erase,
// the removal of its item and a new step end them together, a pause analyses only a whole
// block, a channel with a ROM write still to come or unanswered stays out of new work, and a
// write that is never answered ends after its time-out (procedure_bench.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ext_log_capture.h"
#include "procedure_bench.h"

namespace {

constexpr ChannelKey kA{0, 0x10}, kB{0, 0x11}, kC{1, 0x10};

const char* kSineCaption = "Подключите синусоиду";
const char* kDirectCaption = "Подключите ПРЯМОЕ постоянное напряжение";

class ChannelTimersTest : public ::testing::Test, public ProcedureBench {
  protected:
    bool Enabled(int control) { return view->controls.at(control).enabled; }
    size_t Starts() const { return Count(1); }
    size_t Stops() const { return Count(0); }
    size_t Count(uint8_t argument) const {
        size_t n = 0;
        for (const Command& command : Commands(TIRM_CMD_ACQUIRE)) n += command.argument == argument;
        return n;
    }
    bool TimerRuns(ChannelKey key) const {
        return view->runningTimers.count(ChannelTimerId(key.first, key.second)) != 0;
    }
    // Answers and fires timers until the channel reaches the state (at most 100 rounds).
    void RunUntil(ChannelKey key, uint8_t state) {
        for (int round = 0; round < 100 && Record(key).state != state; ++round) {
            Answer();
            if (Record(key).state == state || !FireNextTimer()) break;
        }
        ASSERT_EQ(Record(key).state, state);
    }
    ExtLogCapture log;
};

// Stop while the blocks wait out their pause, then a new calibration whose blocks are still
// loading when the old pauses would have ended: nothing is analysed before its block is whole.
TEST_F(ChannelTimersTest, AStopInThePauseLeavesNoTimerForTheNextCalibration) {
    for (unsigned loadedFrames : {1200u, 100u}) {
        SCOPED_TRACE(loadedFrames);
        ProcedureBench fresh;
        fresh.Calibrate({MessageAnswer::Ok});
        fresh.Answer();  // every block is whole: three pauses run
        fresh.clock.nowMs += 1000;
        fresh.dialog->OnStopButton();
        fresh.Answer();
        for (ChannelKey key : kChannels) {
            fresh.bench[key].framesPerStart = loadedFrames;
            fresh.bench[key].acquisitions = 0;  // a ROM read starts the signals over
        }

        fresh.Calibrate({MessageAnswer::Ok, MessageAnswer::Cancel});
        fresh.SettleWithin(5000);  // the old pauses would end 2 s from now

        for (ChannelKey key : kChannels) {
            EXPECT_EQ(fresh.Record(key).state, CS_SINE_LOAD);
            EXPECT_EQ(fresh.Record(key).loaded, static_cast<int16_t>(loadedFrames));
        }
        EXPECT_TRUE(fresh.OnlyLoadTimersRun());
        EXPECT_EQ(fresh.dialog->Calibrating(), 3);

        // The blocks become whole: each is analysed after its own pause, and the step advances.
        for (ChannelKey key : kChannels) fresh.CompleteBlock(key);
        fresh.Settle();
        for (ChannelKey key : kChannels) EXPECT_EQ(fresh.Record(key).state, CS_NOT_CALIBRATED);
        size_t starts = 0, stops = 0;
        for (const Command& command : fresh.Commands(TIRM_CMD_ACQUIRE))
            (command.argument ? starts : stops) += 1;
        EXPECT_EQ(starts, 6u);
        EXPECT_EQ(stops, 4u * 3u);  // whole blocks, Stop, whole blocks, the cancelled direct prompt
        EXPECT_EQ(fresh.Captions(), (std::vector<std::string>{kSineCaption, kSineCaption, kDirectCaption}));
        EXPECT_EQ(fresh.dialog->Calibrating(), 0);
    }
    EXPECT_TRUE(log.Matching("Internal error").empty());
}

// After the inverse step A's write is answered while B, which failed the direct step and stayed
// checked, still waits for its erase write: the run is not over, so Calibrate is refused, and a
// recording does not take B.
TEST_F(ChannelTimersTest, AFailedChannelWaitingForItsEraseIsLeftToIt) {
    enum class Then { Calibrate, Oscillograms };
    for (Then then : {Then::Calibrate, Then::Oscillograms}) {
        SCOPED_TRACE(static_cast<int>(then));
        ProcedureBench fresh;
        fresh.SetChecked(kC, false);
        fresh.bench[kB].deadDirectStep = true;
        fresh.Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
        for (int round = 0; round < 100 && fresh.Record(kA).state != CS_CALIBRATED; ++round) {
            fresh.Answer();
            if (fresh.Record(kA).state != CS_CALIBRATED) fresh.FireNextTimer();
        }
        ASSERT_EQ(fresh.Record(kA).state, CS_CALIBRATED);
        ASSERT_EQ(fresh.Record(kB).state, CS_FAILED);
        ASSERT_TRUE(fresh.Commands(TIRM_CMD_WRITE_MEZROM).size() == 1u);
        ASSERT_FALSE(fresh.view->controls.at(IDC_CALIBRATE).enabled);
        const size_t startsBefore = fresh.Commands(TIRM_CMD_ACQUIRE).size();

        if (then == Then::Calibrate) {
            fresh.Calibrate({MessageAnswer::Ok});
            EXPECT_EQ(fresh.Captions().back(), "Каналы уже калибруются");
        } else {
            fresh.view->SetControlChecked(IDC_OSC_W0, true);
            fresh.dialog->OnOscillogramsButton();
        }
        EXPECT_EQ(fresh.Record(kB).state, CS_FAILED);
        EXPECT_EQ(fresh.Commands(TIRM_CMD_ACQUIRE).size(), startsBefore);
        fresh.Settle();

        std::vector<Command> writes = fresh.Commands(TIRM_CMD_WRITE_MEZROM);
        EXPECT_EQ(writes.size(), 2u);
        if (writes.size() == 2u) {
            EXPECT_EQ(ChannelKey(writes[1].board, writes[1].address), kB);
            EXPECT_TRUE(MezRomRecord::Read(writes[1].payload.data()).IsErased());
        }
        EXPECT_EQ(fresh.Record(kB).state, CS_FAILED);
        EXPECT_EQ(fresh.dialog->Calibrating(), 0);
        EXPECT_EQ(fresh.dialog->OscRecording(), 0);
        EXPECT_TRUE(fresh.view->controls.at(IDC_CALIBRATE).enabled) << "the run ended with B's erase";
    }
    EXPECT_TRUE(log.Matching("Internal error").empty());
}

// B's channel swallows ROM writes: after the time-out it shows a failure, and the counts that
// enable the buttons come right.
TEST_F(ChannelTimersTest, ARomWriteNeverAnsweredEndsAfterItsTimeOut) {
    bench[kB].answersWrites = false;
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    RunUntil(kB, CS_ROM_WRITE);
    const uint64_t sentAt = clock.nowMs;
    EXPECT_FALSE(Enabled(IDC_CALIBRATE));
    Settle();

    EXPECT_EQ(Record(kA).state, CS_CALIBRATED);
    EXPECT_EQ(Record(kC).state, CS_CALIBRATED);
    const ChannelRecord& failed = Record(kB);
    ASSERT_EQ(failed.state, CS_FAILED);
    EXPECT_EQ(clock.nowMs, sentAt + 5000);
    const ChannelStatus status = CTIRMDlg::ChannelStatusOf(failed);
    EXPECT_EQ(status.text, "Запись ПЗУ: нет ответа за 5 сек");
    EXPECT_EQ(status.colour, Rgb(255, 0, 0));
    EXPECT_TRUE(view->Item(Item(kB)).checked);
    EXPECT_EQ(dialog->Calibrating(), 0);
    EXPECT_TRUE(Enabled(IDC_CALIBRATE));
    EXPECT_FALSE(Enabled(IDC_STOP));
    std::vector<CapturedLine> lines = log.Matching("Запись ПЗУ: нет ответа за 5 сек");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, EXT_LOG_ERROR);
    EXPECT_NE(lines[0].text.find("[Board=0,Mez=0,MezChannel=1]"), std::string::npos) << lines[0].text;

    // A later calibration takes the channel again.
    bench[kB].answersWrites = true;
    for (ChannelKey key : kChannels) bench[key].acquisitions = 0;
    SetChecked(kA, true);
    SetChecked(kC, true);
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    Settle();
    for (ChannelKey key : kChannels) EXPECT_EQ(Record(key).state, CS_CALIBRATED);
}

// A board's new resource map removes channels in the middle of a step: their pauses end with
// them, and so does their part in the count that enables Calibrate.
TEST_F(ChannelTimersTest, RemovedChannelsTakeTheirTimersAndCountsWithThem) {
    bench[kC].streamsBlocks = false;  // C loads on while A and B pause
    Calibrate({MessageAnswer::Ok});
    Answer();
    ASSERT_TRUE(TimerRuns(kA));
    ASSERT_TRUE(TimerRuns(kB));

    // A changed map: the board starts over (the same map again would leave it as it is).
    Deliver(ResMap(
        0, {BoardEntry(kBoardTypeTisna2), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(0, 0x10), ChannelEntry(0, 0x11)}));
    EXPECT_FALSE(TimerRuns(kA));
    EXPECT_FALSE(TimerRuns(kB));
    EXPECT_EQ(dialog->Calibrating(), 1);
    Deliver(ResMapHeader(1, 0));
    EXPECT_EQ(dialog->Calibrating(), 0);
    EXPECT_TRUE(Enabled(IDC_CALIBRATE));
    EXPECT_FALSE(Enabled(IDC_STOP));

    // The channels of board 0 are back and read their ROMs; a calibration of them runs as usual.
    Answer();
    for (ChannelKey key : {kA, kB}) bench[key].acquisitions = 0;
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    Settle();
    EXPECT_EQ(Record(kA).state, CS_CALIBRATED);
    EXPECT_EQ(Record(kB).state, CS_CALIBRATED);
    EXPECT_TRUE(log.Matching("Internal error").empty());
}

// The one channel still loading the sine step goes with its board while the others wait for
// it: the step ends without it, and the next prompt comes.
TEST_F(ChannelTimersTest, AStepWhoseLastLoadingChannelIsRemovedEnds) {
    bench[kC].streamsBlocks = false;
    Calibrate({MessageAnswer::Ok, MessageAnswer::Cancel});
    SettleWithin(5000);  // within C's load time-out
    ASSERT_EQ(Record(kA).state, CS_SINE_DONE);
    ASSERT_EQ(Record(kB).state, CS_SINE_DONE);
    ASSERT_EQ(Captions(), (std::vector<std::string>{kSineCaption}));

    Deliver(ResMapHeader(1, 0));
    EXPECT_EQ(Captions(), (std::vector<std::string>{kSineCaption})) << "not asked inside the drain";
    Settle();

    EXPECT_EQ(Captions(), (std::vector<std::string>{kSineCaption, kDirectCaption}));
    EXPECT_EQ(dialog->Calibrating(), 0);  // the cancelled prompt stopped A and B
    EXPECT_TRUE(Enabled(IDC_CALIBRATE));
    EXPECT_TRUE(log.Matching("Internal error").empty());
}

// A message of a loading channel that the full inbound queue refused leaves a hole in its
// block: the block is loaded again instead of analysed, and only a whole one is analysed.
TEST_F(ChannelTimersTest, ABlockWithAMessageLostIsLoadedAgain) {
    bench[kA].framesPerStart = 1000;
    Calibrate({MessageAnswer::Ok});
    Answer();
    ASSERT_EQ(Record(kA).loaded, 1000);

    // The queue fills with messages of C, whose block is whole already; then one of A's
    // messages is refused.
    const Message filler = TirmReply(kC.first, kC.second, TIRM_MSG_DATA, 4, std::vector<uint8_t>(50 * 8, 0));
    while (dialog->PostBoardMessage(filler.data(), static_cast<uint32_t>(filler.size()), nullptr) == 0) {
    }
    const Message lost = TirmReply(0, kA.second, TIRM_MSG_DATA, 4, std::vector<uint8_t>(50 * 8, 0));
    ASSERT_EQ(dialog->PostBoardMessage(lost.data(), static_cast<uint32_t>(lost.size()), nullptr), 3);
    for (int drain = 0; drain < 100; ++drain) dialog->OnBoardMessages();  // a batch at a time

    CompleteBlock(kA);  // the rest of the block, after the hole
    EXPECT_EQ(Record(kA).state, CS_SINE_LOAD);
    EXPECT_NE(Record(kA).timer, ChannelTimer::AnalysisPause) << "no analysis of a block with a hole";
    EXPECT_EQ(Record(kA).loaded, 0);
    EXPECT_EQ(log.Matching("loading it again").size(), 1u);

    bench[kA].framesPerStart = 0;  // the next block comes whole
    CompleteBlock(kA);
    EXPECT_EQ(Record(kA).loaded, kBlockSamples);
    EXPECT_EQ(Record(kA).timer, ChannelTimer::AnalysisPause);
    Settle();
    // A passed the sine step with its whole block: the next prompt came.
    EXPECT_EQ(Captions(), (std::vector<std::string>{kSineCaption, kDirectCaption}));
    EXPECT_TRUE(log.Matching("Internal error").empty());
}

}  // namespace
