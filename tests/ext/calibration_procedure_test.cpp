// The calibration procedure on a small simulated bench (procedure_bench.h): the Calibrate
// button and its checks, the prompts, the three steps, the staggered ROM writes, Stop,
// Oscillograms, erase, and the step count across all of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ext_log_capture.h"
#include "platform/ini_file.h"
#include "procedure_bench.h"

namespace {

// Board index and channel address. A and B share board 0, while C has A's address on board 1, so
// code that looked a channel up by address alone would confuse A with C.
constexpr ChannelKey kA{0, 0x10}, kB{0, 0x11}, kC{1, 0x10};

// The captions identify the prompts: tests compare the list of captions shown to see how far the
// procedure went.
const char* kSineCaption = "Подключите синусоиду";
const char* kDirectCaption = "Подключите ПРЯМОЕ постоянное напряжение";
const char* kInverseCaption = "Подключите ОБРАТНОЕ постоянное напряжение";

// The bench is a base and the log a member, so the bench is built before the log capture and
// destroyed after it.
class CalibrationProcedureTest : public ::testing::Test, public ProcedureBench {
  protected:
    bool Enabled(int control) { return view->controls.at(control).enabled; }
    // The time the last pause of a step was set (the analysis of the step ends then).
    uint64_t StepsEnd() const {
        uint64_t end = 0;
        // Takes the first timer, in the order they were set, with a delay from 1000 up to but not
        // including 3000 ms, and gives 0 if there is none. The ROM writes are measured from this
        // moment, so a change to the pause lengths can make it pick another timer.
        for (const TimerCall& call : view->timerCalls)
            if (call.milliseconds >= 1000 && call.milliseconds < 3000) return call.atMs;
        return end;
    }
    ExtLogCapture log;
};

// Without the check after the write: the procedure's own sequence, command for command.
TEST_F(CalibrationProcedureTest, ThreeChannelsOnTwoBoardsThroughAllPrompts) {
    platform::WriteProfileString(iniPath, "Options", "VerifyAfterWrite", "0");
    view->SetControlChecked(IDC_OSC_W0, true);
    view->SetControlChecked(IDC_OSC_US, true);
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    EXPECT_FALSE(Enabled(IDC_CALIBRATE));
    EXPECT_TRUE(Enabled(IDC_STOP));
    Settle();

    ASSERT_EQ(Captions(), (std::vector<std::string>{kSineCaption, kDirectCaption, kInverseCaption}));
    for (const ShownMessage& prompt : view->messages) {
        EXPECT_EQ(prompt.icon, MessageIcon::Question);
        EXPECT_EQ(prompt.buttons, MessageButtons::OkCancel);
    }
    EXPECT_EQ(
        view->messages[0].text,
        "Подключите к ОБОИМ проводам выбранных каналов ОДНО И ТО ЖЕ синусоидальное напряжение указанной "
        "частоты и с указанным значением средневыпрямленного напряжения. Когда все будет готово, нажмите "
        "\"ОК\". Для прерывания калибровки нажмите \"Отмена\"");
    EXPECT_EQ(
        view->messages[1].text,
        "Подключите к проводам выбранных каналов ПРЯМОЕ постоянное напряжение с указанным значением. Когда "
        "все будет готово, нажмите \"ОК\". Для прерывания калибровки нажмите \"Отмена\"");
    EXPECT_EQ(view->messages[2].text,
              "Подключите к проводам выбранных каналов ОБРАТНОЕ постоянное напряжение с указанным значением. "
              "Когда все будет готово, нажмите \"ОК\". Для прерывания калибровки нажмите \"Отмена\"");

    // Three starts per channel, each step's block stopped once.
    EXPECT_EQ(Commands(TIRM_CMD_ACQUIRE).size(), 18u);
    std::vector<Command> writes = Commands(TIRM_CMD_WRITE_MEZROM);
    ASSERT_EQ(writes.size(), 3u);
    // Each board writes at its own pace, the boards side by side: board 0's A after a second
    // and B 300 ms later, board 1's C at the same time as A.
    const uint64_t end = StepsEnd();
    const ChannelKey order[] = {kA, kC, kB};
    const uint64_t after[] = {1000, 1000, 1300};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ChannelKey(writes[i].board, writes[i].address), order[i]);
        EXPECT_EQ(writes[i].atMs, end + after[i]);
        EXPECT_EQ(MezRomRecord::Read(writes[i].payload.data()), Record(order[i]).rom);
    }
    for (ChannelKey key : kChannels) {
        const ChannelRecord& channel = Record(key);
        const BenchChannel& wires = bench[key];
        EXPECT_EQ(channel.state, CS_CALIBRATED);
        EXPECT_EQ(bench[key].rom, channel.rom);
        EXPECT_NEAR(channel.Mul0, wires.wire1.gain / wires.wire0.gain, 2e-3);
        EXPECT_NEAR(channel.Sub1, wires.wire1.zero - wires.wire0.zero * channel.Mul0, 1.0);
        EXPECT_NEAR(channel.MulU, 1 / wires.wire1.gain, 2e-3);
        EXPECT_FALSE(view->Item(Item(key)).checked);
        EXPECT_EQ(CTIRMDlg::ChannelStatusOf(channel).text.rfind("Откалиброван Mul0=", 0), 0u);
    }
    EXPECT_EQ(dialog->Calibrating(), 0);
    EXPECT_EQ(dialog->Pending(), 0);
    EXPECT_TRUE(Enabled(IDC_CALIBRATE));
    EXPECT_FALSE(Enabled(IDC_STOP));

    // W0 of every step and US of every passed step, 2048 samples each; the image and its count.
    for (const char* stream : {"W0", "US"}) {
        std::vector<std::string> files = OscFiles(stream);
        EXPECT_EQ(files.size(), 9u) << stream;
        for (const std::string& file : files) EXPECT_EQ(std::filesystem::file_size(file), 4096u) << file;
    }
    EXPECT_TRUE(OscFiles("W1").empty());
    EXPECT_EQ(std::filesystem::file_size(directory.file("tirm.rom")), 128u);
    std::ifstream calibrated(directory.file("calibrated"));
    std::string count((std::istreambuf_iterator<char>(calibrated)), std::istreambuf_iterator<char>());
    EXPECT_EQ(count, "2");  // channel 0 of board 1 shares the record of channel 0 of board 0
    EXPECT_TRUE(log.Matching("Internal error").empty());
    EXPECT_TRUE(log.Matching("Unknown timer").empty());
}

TEST_F(CalibrationProcedureTest, ACancelAtEachPromptEndsTheCalibration) {
    // The cancelled prompt counts as shown, so there is one prompt more than there are steps
    // started.
    struct Case {
        std::vector<MessageAnswer> answers;
        size_t prompts;
        size_t starts;  // acquisitions started per channel
    } cases[] = {
        {{MessageAnswer::Cancel}, 1, 0},
        {{MessageAnswer::Ok, MessageAnswer::Cancel}, 2, 1},
        {{MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Cancel}, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompts);
        // The fixture's own bench stays idle in this test; everything below has to go through
        // fresh.
        ProcedureBench fresh;  // a bench of its own for each case
        fresh.view->answers.assign(c.answers.begin(), c.answers.end());
        fresh.dialog->OnCalibrateButton();
        fresh.Settle();

        EXPECT_EQ(fresh.view->messages.size(), c.prompts);
        EXPECT_EQ(fresh.Commands(TIRM_CMD_WRITE_MEZROM).size(), 0u);
        size_t starts = 0;
        // A start carries argument 1 and a stop 0, so the sum of the arguments counts the starts
        // alone.
        for (const Command& command : fresh.Commands(TIRM_CMD_ACQUIRE)) starts += command.argument;
        EXPECT_EQ(starts, 3 * c.starts);
        // A cancelled direct or inverse prompt stops every channel as Stop does.
        EXPECT_EQ(fresh.Commands(TIRM_CMD_READ_MEZROM).size(), c.starts ? 6u : 3u);
        for (ChannelKey key : kChannels) {
            EXPECT_EQ(fresh.Record(key).state, CS_NOT_CALIBRATED);
            EXPECT_TRUE(fresh.view->Item(fresh.Item(key)).checked);
        }
        EXPECT_EQ(fresh.dialog->Calibrating(), 0);
        EXPECT_TRUE(fresh.view->controls.at(IDC_CALIBRATE).enabled);
        EXPECT_FALSE(fresh.view->controls.at(IDC_STOP).enabled);
    }
}

TEST_F(CalibrationProcedureTest, StopEndsARecordingAndACalibration) {
    view->SetControlChecked(IDC_OSC_W1, true);
    // With A and C unticked only B enters the calibration, which leaves A free to be recorded at
    // the same time.
    SetChecked(kA, false);
    SetChecked(kC, false);
    bench[kB].streamsBlocks = false;  // B stays in its sine step
    Calibrate({MessageAnswer::Ok});
    Answer();
    SetChecked(kA, true);
    // Without a block A's recording cannot finish by itself, so it is still open when Stop is
    // pressed.
    bench[kA].streamsBlocks = false;
    dialog->OnOscillogramsButton();
    EXPECT_EQ(Record(kA).state, CS_OSC_RECORD);
    EXPECT_EQ(Record(kB).state, CS_SINE_LOAD);  // a channel in a step is not recorded
    EXPECT_EQ(dialog->OscRecording(), 1);
    EXPECT_EQ(dialog->Calibrating(), 1);
    EXPECT_TRUE(Enabled(IDC_STOP));
    EXPECT_FALSE(Enabled(IDC_CALIBRATE));
    // Counted just before the press, so that only the commands sent by Stop are examined below.
    const size_t sentBefore = recorder.Sent().size();

    dialog->OnStopButton();

    std::vector<SentMessage> sent = recorder.Sent();
    // Two commands for each of the two busy channels; C is idle and gets none.
    ASSERT_EQ(sent.size(), sentBefore + 4);
    for (size_t i = 0; i < 4; ++i) {
        const ChannelKey key = i < 2 ? kA : kB;  // in tree order
        EXPECT_EQ(sent[sentBefore + i].Destination(), ChannelAddressWord(key.first, key.second));
        // The stop of the acquisition (i = 0 and 2) goes before the ROM read (i = 1 and 3) of the
        // same channel.
        EXPECT_EQ(sent[sentBefore + i].Command(), i % 2 ? TIRM_CMD_READ_MEZROM : TIRM_CMD_ACQUIRE);
        EXPECT_EQ(sent[sentBefore + i].Argument(), 0);
    }
    // No replies have been delivered since the press, so both channels are still waiting for their
    // ROM record, while the counts and buttons have already changed.
    EXPECT_EQ(Record(kA).state, CS_ROM_REQUEST);
    EXPECT_EQ(Record(kB).state, CS_ROM_REQUEST);
    EXPECT_EQ(dialog->OscRecording(), 0);
    EXPECT_EQ(dialog->Calibrating(), 0);
    EXPECT_FALSE(Enabled(IDC_STOP));
    EXPECT_TRUE(Enabled(IDC_CALIBRATE));
    EXPECT_FALSE(Record(kA).files[STREAM_W1].IsOpen());
    EXPECT_FALSE(Record(kB).files[STREAM_W1].IsOpen());
}

// A Stop in the middle of a step leaves a channel's block unanalysed: the next calibration
// must still advance when its own channels are analysed.
TEST_F(CalibrationProcedureTest, ACalibrationAfterAStopInTheMiddleOfAStepAdvances) {
    // C gets no block, so the sine step cannot end and A and B are caught with theirs.
    bench[kC].streamsBlocks = false;
    Calibrate({MessageAnswer::Ok});
    Answer();  // A and B have their blocks, C is still loading
    dialog->OnStopButton();
    // Delivers the answers to the ROM reads sent by Stop, so that the channels are free again
    // before the next Calibrate.
    Answer();
    bench[kC].streamsBlocks = true;
    for (ChannelKey key : kChannels) bench[key].acquisitions = 0;

    Calibrate({MessageAnswer::Ok, MessageAnswer::Cancel});
    Settle();
    // The first sine prompt belongs to the stopped run and the second to the new one. The direct
    // prompt after them shows that the new run got past its sine step.
    EXPECT_EQ(Captions(), (std::vector<std::string>{kSineCaption, kSineCaption, kDirectCaption}));
}

TEST_F(CalibrationProcedureTest, EraseWritesAt0_300_600AndACalibrationStillAdvances) {
    // Taken before the key press, because the first erase write is due at once and the others are
    // measured from the same moment.
    const uint64_t erasedAt = clock.nowMs;
    // The erase asks first and goes ahead only on Yes, so the answer must be queued before the key
    // is pressed.
    view->answers.push_back(MessageAnswer::Yes);
    dialog->OnTreeKeyDown(0x44, true, true);
    EXPECT_EQ(dialog->Pending(), 3);
    Settle();

    std::vector<Command> writes = Commands(TIRM_CMD_WRITE_MEZROM);
    ASSERT_EQ(writes.size(), 3u);
    const ChannelKey order[] = {kA, kB, kC};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ChannelKey(writes[i].board, writes[i].address), order[i]);
        // Same 300 ms stagger as after a calibration but without the 1000 ms pause in front: 0,
        // 300 and 600 ms.
        EXPECT_EQ(writes[i].atMs, erasedAt + 300 * i);
        EXPECT_TRUE(MezRomRecord::Read(writes[i].payload.data()).IsErased());
        EXPECT_EQ(Record(order[i]).state, CS_NOT_CALIBRATED);
    }
    EXPECT_EQ(dialog->Pending(), 0);

    // Shows that the finished erase left no count behind: a write still counted as open could keep
    // the steps from advancing.
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    Settle();
    for (ChannelKey key : kChannels) EXPECT_EQ(Record(key).state, CS_CALIBRATED);
}

// The erase writes still to come are counted, but hold no step back; the erased channels,
// busy with their writes, stay out of the calibration.
TEST_F(CalibrationProcedureTest, ACalibrationStartedWhileEraseWritesAreScheduledAdvances) {
    // C is unticked only while the erase picks its channels, so A and B are erased and C alone can
    // enter the calibration.
    SetChecked(kC, false);
    view->answers.push_back(MessageAnswer::Yes);
    dialog->OnTreeKeyDown(0x44, true, true);
    SetChecked(kC, true);
    Calibrate({MessageAnswer::Ok, MessageAnswer::Cancel});
    Answer();
    EXPECT_EQ(Record(kA).state, CS_ROM_WRITE_PAUSE);
    EXPECT_EQ(Record(kC).state, CS_SINE_LOAD);

    // The timer is fired by hand, which ends C's pause while both erase writes are still waiting.
    dialog->OnTimer(ChannelTimerId(1, 0x10));  // C's pause ends before any erase write fires

    EXPECT_EQ(Captions().back(), kDirectCaption);
    // The two erase writes are still outstanding although the procedure has already moved on to
    // the next prompt.
    EXPECT_EQ(dialog->Pending(), 2);
    Settle();
    EXPECT_EQ(Record(kA).state, CS_NOT_CALIBRATED);
    EXPECT_EQ(Record(kB).state, CS_NOT_CALIBRATED);
    EXPECT_EQ(dialog->Pending(), 0);
    EXPECT_EQ(dialog->Calibrating(), 0);
}

// A failed channel is not written at the step where it fails. It waits until the remaining
// channels have finished the inverse step and then takes its turn in the stagger with an erased
// record, so no old coefficients stay in its ROM.
TEST_F(CalibrationProcedureTest, AChannelFailingTheDirectStepGetsTheErasedRecordAfterTheInverseStep) {
    SetChecked(kC, false);
    bench[kB].deadDirectStep = true;
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    Settle();

    EXPECT_EQ(Record(kA).state, CS_CALIBRATED);
    EXPECT_EQ(Record(kB).state, CS_FAILED);
    EXPECT_EQ(Record(kB).failureText.rfind("На проводе 0: Напряжение", 0), 0u) << Record(kB).failureText;
    EXPECT_EQ(CTIRMDlg::ChannelStatusOf(Record(kB)).text, Record(kB).failureText);
    // The tick stays, so the failed channel is taken again at the next Calibrate.
    EXPECT_TRUE(view->Item(Item(kB)).checked);
    std::vector<Command> writes = Commands(TIRM_CMD_WRITE_MEZROM);
    ASSERT_EQ(writes.size(), 2u);
    const uint64_t end = StepsEnd();
    EXPECT_EQ(ChannelKey(writes[0].board, writes[0].address), kA);
    EXPECT_EQ(writes[0].atMs, end + 1000);
    EXPECT_FALSE(MezRomRecord::Read(writes[0].payload.data()).IsErased());
    EXPECT_EQ(ChannelKey(writes[1].board, writes[1].address), kB);
    // One stagger covers good and failed channels alike: A at 1000 ms, B at 1300 ms.
    EXPECT_EQ(writes[1].atMs, end + 1300);
    EXPECT_TRUE(MezRomRecord::Read(writes[1].payload.data()).IsErased());
    EXPECT_EQ(dialog->Calibrating(), 0);
    EXPECT_EQ(dialog->Pending(), 0);
    EXPECT_TRUE(Enabled(IDC_CALIBRATE));
    // The failure is logged once, as an error, and not repeated when the erased record is written.
    ASSERT_EQ(log.Matching("На проводе 0: Напряжение").size(), 1u);
    EXPECT_EQ(log.Matching("На проводе 0: Напряжение")[0].level, EXT_LOG_ERROR);
}

TEST_F(CalibrationProcedureTest, EveryChannelFailingEndsTheCalibrationAtThatStep) {
    for (ChannelKey key : kChannels) bench[key].deadDirectStep = true;
    // The third answer stays unused, because the inverse prompt must not appear once no channel is
    // left.
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    Settle();
    EXPECT_EQ(Captions(), (std::vector<std::string>{kSineCaption, kDirectCaption}));
    // Differs from a partial failure: when no channel gets through, the run ends at once and not
    // even erased records are written.
    EXPECT_TRUE(Commands(TIRM_CMD_WRITE_MEZROM).empty());
    for (ChannelKey key : kChannels) EXPECT_EQ(Record(key).state, CS_FAILED);
    EXPECT_TRUE(Enabled(IDC_CALIBRATE));
}

// ---- the Calibrate button's checks ----

TEST_F(CalibrationProcedureTest, ReferenceValuesOutsideTheirBoundsAreRefused) {
    const std::string impossible = "Калибровка невозможна\n";
    // The bounds are compared unrounded but shown with one decimal. So 48.8 is refused and
    // 48.828125 accepted although both print as 48.8, and 125.01 is refused with a text that says
    // 125.0. Text that is no number counts as 0, and nan must be refused too, although every
    // ordering comparison with it is false.
    struct Case {
        ReferenceTexts texts;
        std::string message;  // empty: accepted, the sine prompt follows
    } cases[] = {
        {{"48.8", "50", "96"},
         "Недопустимое значение синусоидального средневыпрямленного напряжения 48.8 В [48.8;353.6]\n" +
             impossible},
        {{"48.828125", "50", "96"}, ""},
        {{"353.5533906", "24.4140625", "48.828125"}, ""},
        {{"220", "125", "500"}, ""},
        {{"220", "125.01", "96"},
         "Недопустимое значение частоты синусоиды 125.0 Гц [24.4;125.0]\n" + impossible},
        {{"220", "50", "500.5"},
         "Недопустимое значение постоянного напряжения 500.5 В [48.8;500.0]\n" + impossible},
        {{"abc", "nan", "-1"},
         "Недопустимое значение синусоидального средневыпрямленного напряжения  0.0 В [48.8;353.6]\n"
         "Недопустимое значение частоты синусоиды  nan Гц [24.4;125.0]\n"
         "Недопустимое значение постоянного напряжения -1.0 В [48.8;500.0]\n" +
             impossible},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.SinU + " " + c.texts.SinHz + " " + c.texts.U);
        // The view is shared by all cases, so the boxes of the case before are dropped to make the
        // count below hold.
        view->messages.clear();
        TypeReference(c.texts);
        Calibrate({MessageAnswer::Cancel});
        // One box however many values are wrong: the last case has three faults and gets three
        // lines in a single message.
        ASSERT_EQ(view->messages.size(), 1u);
        if (c.message.empty()) {
            EXPECT_EQ(view->messages[0].caption, kSineCaption);
            continue;
        }
        EXPECT_EQ(view->messages[0].text, c.message);
        EXPECT_EQ(view->messages[0].caption, "Недопустимые значения");
        EXPECT_EQ(view->messages[0].icon, MessageIcon::Error);
        EXPECT_EQ(view->messages[0].buttons, MessageButtons::Ok);
    }
    // Covers all cases together: refused values start nothing, and neither do accepted ones when
    // the sine prompt is cancelled.
    EXPECT_TRUE(Commands(TIRM_CMD_ACQUIRE).empty());
}

TEST_F(CalibrationProcedureTest, TolerancesAreReadAtEveryCalibrate) {
    // Written to the ini file after the dialog exists, so only a fresh read at the button can pick
    // the values up. An empty value, as for dScale, means the default, and dZero, which is not
    // written, keeps its default too.
    platform::WriteProfileString(iniPath, "Options", "dHz", "0.02");
    platform::WriteProfileString(iniPath, "Options", "PeakNoiseU", "5");
    platform::WriteProfileString(iniPath, "Options", "dScale", "");
    Calibrate({MessageAnswer::Cancel});
    EXPECT_EQ(dialog->Reference().dHz, 0.02);
    EXPECT_EQ(dialog->Reference().dZero, 0.01);
    EXPECT_EQ(dialog->Reference().PeakNoiseU, 5);
    EXPECT_EQ(dialog->Reference().dScale, 0.3);
    EXPECT_EQ(dialog->Reference().SinU, 220);

    // Emptying the value brings back the default 0.005; the 0.02 of the previous press must not
    // linger.
    platform::WriteProfileString(iniPath, "Options", "dHz", "");
    Calibrate({MessageAnswer::Cancel});
    EXPECT_EQ(dialog->Reference().dHz, 0.005);
}

// Nothing to calibrate: the sine prompt, then a box that says so (operator_notes_test.cpp has
// its text), and nothing starts.
TEST_F(CalibrationProcedureTest, NothingCheckedShowsTheSinePromptThenSaysSo) {
    for (ChannelKey key : kChannels) SetChecked(key, false);
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok});
    Settle();
    EXPECT_EQ(Captions(), (std::vector<std::string>{kSineCaption, "Каналы не выбраны"}));
    EXPECT_TRUE(Commands(TIRM_CMD_ACQUIRE).empty());
    EXPECT_EQ(dialog->Calibrating(), 0);
    EXPECT_EQ(dialog->Pending(), 0);
    EXPECT_TRUE(Enabled(IDC_CALIBRATE));
}

TEST_F(CalibrationProcedureTest, CalibrateWhileACalibrationRunsIsRefused) {
    // A gets no block, so the first calibration is still running when the button is pressed again.
    bench[kA].streamsBlocks = false;
    Calibrate({MessageAnswer::Ok});
    Calibrate({});
    ASSERT_EQ(view->messages.size(), 2u);
    EXPECT_EQ(view->messages[1].caption, "Каналы уже калибруются");
    EXPECT_EQ(view->messages[1].text,
              "Калибровка некоторых каналов уже запущена, дождитесь окончания или остановите процесс, прежде "
              "чем начать калибровку других каналов");
    EXPECT_EQ(view->messages[1].icon, MessageIcon::Error);
    // These are the three starts of the first press; the refused one adds no command.
    EXPECT_EQ(Commands(TIRM_CMD_ACQUIRE).size(), 3u);
}

// ---- timers ----

TEST_F(CalibrationProcedureTest, TimersThatFindNoStepOrWrite) {
    // The state is set by hand: a channel that has passed its sine step has no timer to wait for,
    // so one that fires for it is reported.
    Record(kB).state = CS_SINE_DONE;
    dialog->OnTimer(ChannelTimerId(0, 0x11));  // a passed state
    dialog->OnTimer(16 * 65536 + 1);           // board 16
    dialog->OnTimer(0);                        // decodes to board 65535
    dialog->OnTimer(ChannelTimerId(0, 0x12));  // no channel there
    dialog->OnTimer(ChannelTimerId(5, 0x10));  // no such board
    dialog->OnTimer(ChannelTimerId(0, 0x10));  // a channel in CS_NOT_CALIBRATED

    std::vector<CapturedLine> internal = log.Matching("Internal error");
    // Six timers fire but only three are logged. The passed state is an internal error and the two
    // impossible boards are unknown timers, while a missing channel, a missing board or an idle
    // channel is passed over in silence.
    ASSERT_EQ(internal.size(), 1u);
    EXPECT_EQ(internal[0].level, EXT_LOG_ERROR);
    // The 0x11 in this text is the channel's state; that B's address is 0x11 as well is a
    // coincidence. The address appears as mezzanine 0, channel 1.
    EXPECT_NE(
        internal[0].text.find("Internal error: Unknown calibrate state 0x11 [Board=0,Mez=0,MezChannel=1]"),
        std::string::npos);
    std::vector<CapturedLine> unknown = log.Matching("Unknown timer");
    ASSERT_EQ(unknown.size(), 2u);
    EXPECT_EQ(unknown[0].words, std::vector<uint32_t>{16 * 65536 + 1});
    EXPECT_EQ(unknown[1].words, std::vector<uint32_t>{0});
    // Every timer is killed whether or not it finds a channel, otherwise a stray one would keep
    // firing.
    EXPECT_EQ(view->killedTimers.size(), 6u);
    EXPECT_EQ(Record(kB).state, CS_SINE_DONE);
    EXPECT_TRUE(recorder.TirmCommands(TIRM_CMD_WRITE_MEZROM).empty());
}

// ---- Oscillograms ----

TEST_F(CalibrationProcedureTest, OscillogramsStartEveryEligibleChannel) {
    view->SetControlChecked(IDC_OSC_US, true);
    SetChecked(kC, false);
    Record(kB).state = CS_DIRECT_DONE;  // in a step
    dialog->OnOscillogramsButton();
    dialog->OnOscillogramsButton();  // a recording channel is not started again

    std::vector<Command> starts = Commands(TIRM_CMD_ACQUIRE);
    // Only A may start: B is in a step, C is unticked, and the second press finds A already
    // recording.
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(ChannelKey(starts[0].board, starts[0].address), kA);
    EXPECT_EQ(starts[0].argument, 1);
    EXPECT_EQ(Record(kA).state, CS_OSC_RECORD);
    EXPECT_EQ(Record(kB).state, CS_DIRECT_DONE);
    EXPECT_EQ(Record(kC).state, CS_NOT_CALIBRATED);
    EXPECT_EQ(OscFiles("US").size(), 1u);
    EXPECT_EQ(dialog->OscRecording(), 1);
    EXPECT_TRUE(Enabled(IDC_STOP));
    EXPECT_EQ(CTIRMDlg::ChannelStatusOf(Record(kA)).text, "Запись осциллограмм 0 сек...");

    // Without any oscillogram box nothing starts.
    view->SetControlChecked(IDC_OSC_US, false);
    // C is now ticked and idle, so the missing oscillogram box is the only thing that can hold it
    // back.
    SetChecked(kC, true);
    dialog->OnOscillogramsButton();
    // The one command is A's start from before; this press adds none.
    EXPECT_EQ(Commands(TIRM_CMD_ACQUIRE).size(), 1u);
}

// A channel whose ROM write is scheduled or under way keeps its write: neither a recording nor
// a new calibration takes it.
TEST_F(CalibrationProcedureTest, AChannelBusyWithARomWriteIsLeftToIt) {
    view->SetControlChecked(IDC_OSC_W0, true);
    // The write states are set by hand with no timer or command behind them, so they change only
    // if a button wrongly takes the channel. C stays idle to show that the buttons do work.
    Record(kA).state = CS_ROM_WRITE_PAUSE;
    Record(kB).state = CS_ROM_WRITE;
    dialog->OnOscillogramsButton();
    EXPECT_EQ(Record(kA).state, CS_ROM_WRITE_PAUSE);
    EXPECT_EQ(Record(kB).state, CS_ROM_WRITE);
    EXPECT_EQ(Record(kC).state, CS_OSC_RECORD);
    // Stop frees C from its recording so that it can be calibrated next; A and B must keep their
    // write states through this as well.
    dialog->OnStopButton();
    Answer();

    Calibrate({MessageAnswer::Ok, MessageAnswer::Cancel});
    EXPECT_EQ(Record(kA).state, CS_ROM_WRITE_PAUSE);
    EXPECT_EQ(Record(kB).state, CS_ROM_WRITE);
    EXPECT_EQ(Record(kC).state, CS_SINE_LOAD);
}

// An erase during a calibration takes the erased channel out of it, and the reply to the
// erase's own write does not count as the end of another channel's calibration.
TEST_F(CalibrationProcedureTest, AnEraseDuringACalibrationKeepsTheCountsTrue) {
    // C holds the sine step open, so the calibration is still running when the erase comes.
    bench[kC].streamsBlocks = false;
    Calibrate({MessageAnswer::Ok});
    Answer();
    ASSERT_EQ(dialog->Calibrating(), 3);
    // The erase works on the ticked channels; unticking A and C limits it to B and does not take
    // them out of the running calibration.
    SetChecked(kA, false);
    SetChecked(kC, false);
    view->answers.push_back(MessageAnswer::Yes);
    dialog->OnTreeKeyDown(0x44, true, true);  // B only
    // B leaves the calibration as soon as its erase is scheduled, so the count drops from 3 to 2
    // before anything is written.
    EXPECT_EQ(dialog->Calibrating(), 2);
    EXPECT_EQ(Record(kB).state, CS_ROM_WRITE_PAUSE);
    dialog->OnTimer(ChannelTimerId(0, 0x11));
    Answer();  // B's erase answered
    EXPECT_EQ(Record(kB).state, CS_NOT_CALIBRATED);
    // Still 2: B was already taken off, and taking it off again on the reply would end the
    // calibration while A and C are in it.
    EXPECT_EQ(dialog->Calibrating(), 2);
    EXPECT_FALSE(Enabled(IDC_CALIBRATE));
}

// A command refused by the host shows its box; the view may deliver a board's new resource
// map meanwhile, which removes the very channels the procedure is walking.
TEST_F(CalibrationProcedureTest, AResourceMapArrivingDuringAnExchangeErrorBox) {
    // No channel gets a block, so all three are in a step and Stop has each of them to walk.
    bench[kA].streamsBlocks = bench[kB].streamsBlocks = bench[kC].streamsBlocks = false;
    Calibrate({MessageAnswer::Ok});
    bool rebuilt = false;
    view->whileMessageShown = [&](const ShownMessage& message) {
        // Acts on the first exchange error box only; the flag keeps a further box from delivering
        // the map again.
        if (rebuilt || message.caption != "Ошибка обмена") return;
        rebuilt = true;
        // The new map of board 0 lists only address 0x10, so A is there again as a new channel and
        // B is gone while Stop is still in its loop.
        Deliver(ResMap(0, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(0, 0x10)}));
    };
    // The next command, the first one Stop sends, is refused with 1; later ones get 0 again.
    recorder.QueueResults({1});
    dialog->OnStopButton();
    EXPECT_TRUE(rebuilt);
    EXPECT_NE(Item(kA), nullptr);
    EXPECT_EQ(Item(kB), nullptr);
    // C on the other board comes after the removed channels, so its state shows that the walk went
    // on to the end.
    EXPECT_EQ(Record(kC).state, CS_ROM_REQUEST);
}

}  // namespace
