// The live signal view: the traces, DC levels and spectrum of a channel's samples and what the
// sine step would say of them; the stream the views keep on an idle channel, given back when
// the last one closes and taken up again when a step, a recording or a ROM write of the channel
// is over; a calibration that sends exactly what it sends without a view; and the end of the
// views with their board.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <tuple>

#include "ext_log_capture.h"
#include "procedure_bench.h"
#include "live_view/signal_view_model.h"

namespace {

TEST(SignalTrace, TracesDcLevelsAndTheStrongestLine) {
    SignalTrace trace;
    const double amplitude = 200, hz = 50;
    auto feed = [&](unsigned n) {
        for (unsigned i = 0; i < n; ++i) {
            const uint64_t t = trace.Samples();
            const double sine =
                amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(t) / 500);
            trace.Feed(static_cast<int16_t>(std::lround(2048 + 100 + sine)), 2048 - 20);
        }
    };
    feed(500);
    SignalSnapshot early = trace.Snapshot(SignalScale{});
    EXPECT_EQ(early.wire0V.size(), 500u);
    EXPECT_FALSE(early.hasSpectrum) << "no whole block yet";
    feed(2048);
    SignalSnapshot shot = trace.Snapshot(SignalScale{});
    ASSERT_EQ(shot.wire0V.size(), kTraceSamples);
    ASSERT_EQ(shot.differenceV.size(), kTraceSamples);
    EXPECT_NEAR(shot.dc0V, 100 * 0.48828125, 0.5);
    EXPECT_NEAR(shot.dc1V, -20 * 0.48828125, 1e-9);
    EXPECT_DOUBLE_EQ(shot.differenceV.back(), shot.wire0V.back() - shot.wire1V.back());
    ASSERT_TRUE(shot.hasSpectrum);
    EXPECT_NEAR(shot.peakHz, hz, 500.0 / 2048);
    // 50 Hz falls between two bins of a 2048-sample block: the line shows a little low.
    EXPECT_NEAR(shot.peakV, amplitude * 0.48828125, amplitude * 0.48828125 * 0.1);

    // Through a channel's coefficients the difference is that of the analysis.
    SignalScale scale{true, 0.5, 10, 0.25};
    SignalSnapshot scaled = trace.Snapshot(scale);
    const double w0 = shot.wire0V.back() / 0.48828125 + 2048, w1 = 2048 - 20;
    EXPECT_NEAR(scaled.differenceV.back(), (w0 * 0.5 - (w1 - 10)) * 0.25, 1e-9);
}

constexpr ChannelKey kA{0, 0x10}, kB{0, 0x11}, kC{1, 0x10};
constexpr const char* kDirectCaption = "Подключите ПРЯМОЕ постоянное напряжение";

// Every TIRM command as sent: when, to whom, what.
using SentCommand = std::tuple<uint64_t, uint32_t, uint32_t, uint8_t, uint8_t, std::vector<uint8_t>>;
std::vector<SentCommand> SentCommands(const ProcedureBench& bench) {
    std::vector<SentCommand> commands;
    for (const SentMessage& sent : bench.recorder.TirmCommands())
        commands.emplace_back(sent.atMs, BoardAddress{sent.Destination()}.Board(),
                              TirmChannelAddress(sent.Destination()), sent.Command(), sent.Argument(),
                              std::vector<uint8_t>(sent.bytes.begin() + kTirmHeaderSize, sent.bytes.end()));
    return commands;
}
bool IsCommand(const SentCommand& command, ChannelKey key, uint8_t code, int argument = -1) {
    return std::get<1>(command) == key.first && std::get<2>(command) == key.second && std::get<3>(command) == code &&
           (argument < 0 || std::get<4>(command) == argument);
}

class SignalViewTest : public ::testing::Test, public ProcedureBench {
  protected:
    size_t Acquires(uint8_t argument, ChannelKey key) {
        size_t n = 0;
        for (const Command& c : Commands(TIRM_CMD_ACQUIRE))
            n += c.argument == argument && ChannelKey(c.board, c.address) == key;
        return n;
    }
    // The channel's commands in order: "A1" a start, "A0" a stop, "R" a ROM read, "W" a write.
    std::string CommandsOf(ChannelKey key) {
        std::string text;
        for (const SentCommand& command : SentCommands(*this)) {
            if (!IsCommand(command, key, std::get<3>(command))) continue;
            if (!text.empty()) text += ' ';
            switch (std::get<3>(command)) {
                case TIRM_CMD_ACQUIRE:
                    text += std::get<4>(command) ? "A1" : "A0";
                    break;
                case TIRM_CMD_READ_MEZROM:
                    text += "R";
                    break;
                default:
                    text += "W";
            }
        }
        return text;
    }
    Message Data(ChannelKey key, unsigned frames, int16_t w0, int16_t w1) {
        std::vector<uint8_t> payload;
        for (unsigned f = 0; f < frames; ++f)
            for (int16_t word : {w0, w1, int16_t{0}, int16_t{0}}) {
                payload.push_back(static_cast<uint8_t>(word & 0xFF));
                payload.push_back(static_cast<uint8_t>((word >> 8) & 0xFF));
            }
        return TirmReply(key.first, key.second, TIRM_MSG_DATA, 4, payload);
    }
    SignalSnapshot Snapshot(ChannelKey key) { return dialog->SignalViewSnapshot(key.first, key.second); }
    bool Open(ChannelKey key) { return dialog->OpenSignalView(key.first, key.second); }
    void Close(ChannelKey key) { dialog->CloseSignalView(key.first, key.second); }
};

TEST_F(SignalViewTest, AnIdleChannelStreamsWhileItsViewsAreOpen) {
    Settle();
    ASSERT_TRUE(Open(kA));
    ASSERT_TRUE(Open(kA));
    EXPECT_EQ(Acquires(1, kA), 1u) << "one start for both views";
    EXPECT_FALSE(dialog->OpenSignalView(5, 0x10)) << "no channel there";

    Deliver(Data(kA, 30, 2148, 2048));
    SignalSnapshot shot = Snapshot(kA);
    EXPECT_EQ(shot.samples, 30u);
    EXPECT_NEAR(shot.dc0V, 100 * 0.48828125, 1e-9);
    EXPECT_FALSE(shot.channelGone);
    EXPECT_EQ(Record(kA).loaded, 0) << "the channel's own block is not touched";

    Close(kA);
    EXPECT_EQ(Acquires(0, kA), 0u);
    Close(kA);
    EXPECT_EQ(Acquires(0, kA), 1u) << "the last view stops the stream";
    EXPECT_EQ(Snapshot(kA).samples, 0u);
    EXPECT_TRUE(Snapshot(kA).channelGone) << "no view of it is open";
}

TEST_F(SignalViewTest, TheDialogsCloseStopsTheViewsStreams) {
    Settle();
    ASSERT_TRUE(Open(kB));
    dialog->OnCloseDlg();
    EXPECT_EQ(Acquires(0, kB), 1u);
}

// The sine step's verdict of the view's last 2048 samples (the bench's sine block), against the
// dialog's edits as they are at the snapshot and the tolerances of the settings when the view
// opened. It logs nothing and leaves the channel's record alone.
TEST_F(SignalViewTest, TheViewJudgesTheSineAgainstTheEditsAndTolerances) {
    Settle();
    ASSERT_TRUE(Open(kA));
    EXPECT_EQ(Snapshot(kA).sineCheck, SineCheck::Waiting);
    EXPECT_EQ(Snapshot(kA).sineCheckText, "Анализ синусоиды: ждём 2048 отсчётов");
    Answer();  // the bench's sine block

    struct Case {
        const char* SinU;
        const char* SinHz;
        SineCheck check;
        const char* text;  // the start of the line
    };
    const Case cases[] = {
        {"220", "50", SineCheck::Passed, "Анализ синусоиды: годен"},
        {"220", "60", SineCheck::Failed, "Анализ синусоиды: На проводе 0: Частота"},
        {"100", "50", SineCheck::Failed, "Анализ синусоиды: На проводе 0: Амплитуда"},
        {"abc", "50", SineCheck::NoReference, "Анализ синусоиды: недопустимые значения синусоиды"},
        {"220", "126", SineCheck::NoReference, "Анализ синусоиды: недопустимые значения синусоиды"},
    };
    ExtLogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.SinU) + " V " + c.SinHz + " Hz");
        view->SetControlText(IDC_SIN_U, c.SinU);
        view->SetControlText(IDC_SIN_HZ, c.SinHz);
        const SignalSnapshot shot = Snapshot(kA);
        EXPECT_EQ(shot.sineCheck, c.check);
        EXPECT_EQ(shot.sineCheckText.rfind(c.text, 0), 0u) << shot.sineCheckText;
    }
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(Record(kA).state, CS_NOT_CALIBRATED);
    EXPECT_EQ(Record(kA).failureText, "");
    EXPECT_EQ(Record(kA).loaded, 0);

    // Tolerances too narrow for the bench's wires, read when the next view opens.
    std::ofstream(iniPath) << "[Options]\ndScale=0.001\n";
    view->SetControlText(IDC_SIN_U, "220");
    view->SetControlText(IDC_SIN_HZ, "50");
    EXPECT_EQ(Snapshot(kA).sineCheck, SineCheck::Passed);
    ASSERT_TRUE(Open(kA));
    EXPECT_EQ(Snapshot(kA).sineCheck, SineCheck::Failed);
    EXPECT_NE(Snapshot(kA).sineCheckText.find("Масштаб"), std::string::npos) << Snapshot(kA).sineCheckText;
}

// A recording of a viewed channel runs as without the view; when Stop ends it, the view
// streams the channel again instead of freezing.
TEST_F(SignalViewTest, AfterARecordingTheViewStreamsAgain) {
    Settle();
    view->SetControlChecked(IDC_OSC_W0, true);
    ASSERT_TRUE(Open(kA));
    Answer();  // the view's block
    ASSERT_EQ(Snapshot(kA).samples, kBlockSamples);

    dialog->OnOscillogramsButton();
    Answer();  // each recording channel's block goes to its files
    ASSERT_EQ(Record(kA).state, CS_OSC_RECORD);
    EXPECT_EQ(Snapshot(kA).samples, 2u * kBlockSamples) << "the view reads the recording";
    dialog->OnStopButton();
    EXPECT_EQ(CommandsOf(kA), "R A1 A1 A0 R A1") << "the view's start, the recording, Stop, the view again";
    EXPECT_EQ(CommandsOf(kB), "R A1 A0 R");
    Answer();
    EXPECT_EQ(Snapshot(kA).samples, 3u * kBlockSamples);

    // The files hold the recording's block alone, as without the view.
    for (const std::string& file : OscFiles("W0"))
        EXPECT_EQ(std::filesystem::file_size(file), 2u * kBlockSamples) << file;
    EXPECT_EQ(OscFiles("W0").size(), 3u);
    Close(kA);
    EXPECT_EQ(CommandsOf(kA), "R A1 A1 A0 R A1 A0");
}

// An erase writes the channel's ROM: the views' stream pauses for the write and its data go
// no further than the views; once the write is answered the view streams again.
TEST_F(SignalViewTest, AViewsStreamPausesForARomWrite) {
    Settle();
    bench[kA].streamsBlocks = false;
    ASSERT_TRUE(Open(kA));
    view->answers.push_back(MessageAnswer::Yes);
    dialog->OnTreeKeyDown(0x44, true, true);
    ASSERT_EQ(Record(kA).state, CS_ROM_WRITE_PAUSE);
    EXPECT_EQ(CommandsOf(kA), "R A1 A0");
    Deliver(Data(kA, 30, 2148, 2048));  // sent before the stop reached the board
    EXPECT_EQ(Record(kA).loaded, 0);
    EXPECT_EQ(Snapshot(kA).samples, 30u);
    Settle();
    EXPECT_EQ(Record(kA).state, CS_NOT_CALIBRATED);
    EXPECT_EQ(CommandsOf(kA), "R A1 A0 W A1");
}

// A fails the direct step while its view is open: having left the calibration it streams for
// the view while the others go on; its erase write at the end goes without the view's stream,
// which comes back once the write is answered. The others calibrate as usual.
TEST_F(SignalViewTest, AChannelThatFailsAStepStreamsForItsView) {
    bench[kA].deadDirectStep = true;
    view->whileMessageShown = [this](const ShownMessage& box) {
        if (box.caption == kDirectCaption) Open(kA);
    };
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    Settle();
    EXPECT_EQ(Record(kA).state, CS_FAILED);
    EXPECT_EQ(Record(kB).state, CS_CALIBRATED);
    EXPECT_EQ(Record(kC).state, CS_CALIBRATED);
    EXPECT_EQ(CommandsOf(kA), "R A1 A0 A1 A0 A1 A0 W A1") << "sine, direct, the view's stream, the erase";
    EXPECT_EQ(CommandsOf(kB), "R A1 A0 A1 A0 A1 A0 W");
    EXPECT_TRUE(MezRomRecord::Read(Commands(TIRM_CMD_WRITE_MEZROM).front().payload.data()).IsErased());
}

// A calibration of three channels, with a view of A opened before it or at the direct prompt,
// sends the commands it sends without a view, at the same times, and ends in the same states
// and ROM words; the only commands more are the view's own stream: started on the idle channel,
// and started again once A's calibration is over.
TEST(SignalViewCalibration, RunsAsWithoutAViewAndTheViewStreamsAfterIt) {
    enum class ViewOpens { Never, Before, AtTheDirectPrompt };
    struct Run {
        std::vector<SentCommand> commands;
        std::vector<uint8_t> states;
        std::vector<MezRomRecord> roms;
        std::vector<int16_t> loaded;
    };
    auto calibrate = [](ViewOpens opens) {
        ProcedureBench bench;
        if (opens == ViewOpens::Before) {
            EXPECT_TRUE(bench.dialog->OpenSignalView(kA.first, kA.second));
            bench.Answer();
            bench.bench[kA].acquisitions = 0;  // the view's block was a sine: the calibration's comes next
        }
        bench.view->whileMessageShown = [&](const ShownMessage& box) {
            if (opens == ViewOpens::AtTheDirectPrompt && box.caption == kDirectCaption)
                bench.dialog->OpenSignalView(kA.first, kA.second);
        };
        bench.Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
        bench.Settle();
        Run run;
        run.commands = SentCommands(bench);
        for (ChannelKey key : ProcedureBench::kChannels) {
            run.states.push_back(bench.Record(key).state);
            run.roms.push_back(bench.Record(key).rom);
            run.loaded.push_back(bench.Record(key).loaded);
        }
        if (opens != ViewOpens::Never) {
            const uint64_t seen = bench.dialog->SignalViewSnapshot(kA.first, kA.second).samples;
            const uint64_t calibrationBlocks = opens == ViewOpens::Before ? 4 : 2;  // the view's, then the steps'
            EXPECT_EQ(seen, (calibrationBlocks + 1) * kBlockSamples) << "the view streams after the calibration";
            bench.dialog->CloseSignalView(kA.first, kA.second);
            const std::vector<SentCommand> after = SentCommands(bench);
            EXPECT_EQ(after.size(), run.commands.size() + 1);
            EXPECT_TRUE(IsCommand(after.back(), kA, TIRM_CMD_ACQUIRE, 0)) << "the last view stops the stream";
        }
        return run;
    };
    const Run without = calibrate(ViewOpens::Never);
    ASSERT_EQ(without.states, std::vector<uint8_t>(3, CS_CALIBRATED));
    for (ViewOpens opens : {ViewOpens::Before, ViewOpens::AtTheDirectPrompt}) {
        SCOPED_TRACE(static_cast<int>(opens));
        Run with = calibrate(opens);
        EXPECT_EQ(with.states, without.states);
        EXPECT_EQ(with.roms, without.roms);
        EXPECT_EQ(with.loaded, without.loaded) << "the view's samples stay out of the channels' blocks";
        // The view's starts: before the calibration, and after A's write was answered.
        std::vector<SentCommand>& commands = with.commands;
        auto startOfA = [](const SentCommand& command) { return IsCommand(command, kA, TIRM_CMD_ACQUIRE, 1); };
        if (opens == ViewOpens::Before) {
            auto start = std::find_if(commands.begin(), commands.end(), startOfA);
            ASSERT_NE(start, commands.end());
            commands.erase(start);
        }
        auto write = std::find_if(commands.begin(), commands.end(), [](const SentCommand& command) {
            return IsCommand(command, kA, TIRM_CMD_WRITE_MEZROM);
        });
        auto restart = std::find_if(write, commands.end(), startOfA);
        ASSERT_NE(restart, commands.end()) << "the view streams again";
        commands.erase(restart);
        EXPECT_EQ(commands, without.commands);
    }
}

// A board's new map (a reset) removes its channels: their views close, nothing of them stays
// behind, no stop goes to a channel that is gone, and the channel that comes back gets a view
// of its own. Other boards' views go on.
TEST_F(SignalViewTest, ABoardResetClosesTheViewsOfItsChannels) {
    Settle();
    ASSERT_TRUE(Open(kA));
    ASSERT_TRUE(Open(kA));
    ASSERT_TRUE(Open(kC));
    Answer();
    // A changed map: the board starts over (the same map again would leave it as it is).
    Deliver(ResMap(
        0, {BoardEntry(kBoardTypeTisna2), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(0, 0x10), ChannelEntry(0, 0x11)}));
    EXPECT_EQ(view->closedSignalViews, (std::vector<std::pair<uint32_t, uint32_t>>{kA}));
    EXPECT_TRUE(Snapshot(kA).channelGone);
    Close(kA);  // a view that closes late
    Close(kA);
    EXPECT_EQ(Acquires(0, kA), 0u);

    EXPECT_FALSE(Snapshot(kC).channelGone);
    EXPECT_EQ(Snapshot(kC).samples, kBlockSamples);

    Answer();  // the new A reads its ROM
    ASSERT_TRUE(Open(kA));
    EXPECT_EQ(Acquires(1, kA), 2u);
    EXPECT_EQ(Snapshot(kA).samples, 0u) << "a trace of its own";
    Close(kA);
    EXPECT_EQ(Acquires(0, kA), 1u);
}

}  // namespace
