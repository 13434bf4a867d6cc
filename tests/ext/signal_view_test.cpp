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
#include "platform/ini_file.h"
#include "procedure_bench.h"
#include "live_view/signal_view_model.h"
#include "live_view/signal_view_text.h"
#include "live_view/time_base.h"
#include "live_view/view_placement.h"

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

// A sine of hz on wire 0 over a flat wire 1 (the difference swings), from sample t on.
void FeedSine(SignalTrace& trace, unsigned n, double hz, double amplitudeCounts, double wire1Amplitude = 0) {
    for (unsigned i = 0; i < n; ++i) {
        const double t = static_cast<double>(trace.Samples()) / 500;
        const double sine = std::sin(2 * std::numbers::pi * hz * t + 0.3);
        trace.Feed(static_cast<int16_t>(std::lround(2048 + amplitudeCounts * sine)),
                   static_cast<int16_t>(std::lround(2048 + wire1Amplitude * sine)));
    }
}

// A steady sine stands still on the screen, whenever the snapshot is taken: the screen starts
// at a rising crossing of the difference's mean, and the fraction places the crossing between
// its first two samples. The screen holds the time base's samples.
TEST(SignalTrace, TheTriggerHoldsASteadySineStill) {
    const struct {
        double hz;
        unsigned timeBaseMs;
    } cases[] = {{50, 100}, {48, 50}, {33, 200}, {50, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hz) + " Hz on " + std::to_string(c.timeBaseMs) + " ms");
        SignalTrace trace;
        FeedSine(trace, 1200, c.hz, 300);
        double firstPhase = -1;
        for (unsigned extra : {0u, 1u, 3u, 7u, 13u, 29u}) {
            FeedSine(trace, extra, c.hz, 300);
            const SignalSnapshot shot = trace.Snapshot(SignalScale{}, c.timeBaseMs);
            ASSERT_EQ(shot.trigger, TriggerSource::Difference);
            EXPECT_EQ(shot.timeBaseMs, c.timeBaseMs);
            ASSERT_EQ(shot.screenDifferenceV.size(), c.timeBaseMs / 2 + 1u);
            EXPECT_LT(shot.screenDifferenceV[0], shot.dc0V - shot.dc1V + 1e-9);
            EXPECT_GE(shot.screenDifferenceV[1], shot.dc0V - shot.dc1V - 1e-9);
            // The interpolated crossing at the screen's start: the value there is the mean.
            const double at = shot.screenDifferenceV[0] +
                              shot.triggerFraction * (shot.screenDifferenceV[1] - shot.screenDifferenceV[0]);
            EXPECT_NEAR(at, shot.dc0V - shot.dc1V, 3);
            // The same point of the period each time: the value two samples after the crossing,
            // where the view draws it (shifted back by the fraction).
            const std::vector<double>& d = shot.screenDifferenceV;
            const double phase = d[2] + shot.triggerFraction * (d[3] - d[2]);
            if (firstPhase < 0) firstPhase = phase;
            EXPECT_NEAR(phase, firstPhase, 0.05 * 300 * 0.48828125) << "the sine moved on the screen";
        }
    }
}

TEST(SignalTrace, TheTriggerFallsBackToAWireThenRunsFree) {
    struct Case {
        const char* name;
        double wire0, wire1;
        TriggerSource trigger;
    };
    const Case cases[] = {
        {"the same sine on both wires", 300, 300, TriggerSource::Wire0},
        {"nothing connected", 0, 0, TriggerSource::FreeRunning},
        {"a difference", 300, 0, TriggerSource::Difference},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignalTrace trace;
        FeedSine(trace, 1000, 50, c.wire0, c.wire1);
        const SignalSnapshot shot = trace.Snapshot(SignalScale{}, 100);
        EXPECT_EQ(shot.trigger, c.trigger);
        EXPECT_EQ(shot.screen0V.size(), 51u);
        if (c.trigger == TriggerSource::FreeRunning) {
            EXPECT_EQ(shot.screen0V.back(), shot.wire0V.back()) << "the newest samples";
        }
    }
    SignalTrace whole;
    FeedSine(whole, 1500, 50, 300);
    const SignalSnapshot all = whole.Snapshot(SignalScale{}, 2000);
    EXPECT_EQ(all.screen0V, all.wire0V) << "the longest time base shows the whole trace";
    EXPECT_EQ(whole.Snapshot(SignalScale{}, 7).timeBaseMs, kDefaultTimeBaseMs) << "no such time base";
}

// The spectrum takes the samples the verdict takes: the block trimmed to whole periods of the
// dialog's frequency, where a steady sine's line falls on one bin and stays there however the
// block is cut. Over the whole block of 2048 the line falls between bins and wanders.
TEST(SignalTrace, TheSpectrumsPeakStaysOnASteadySine) {
    SignalTrace trace;
    FeedSine(trace, 2048, 50, 300);
    for (unsigned extra : {0u, 1u, 2u, 5u, 9u}) {
        FeedSine(trace, extra, 50, 300);
        const SignalSnapshot shot = trace.Snapshot(SignalScale{}, 100, 50);
        ASSERT_TRUE(shot.hasSpectrum);
        EXPECT_EQ(shot.spectrumSamples, 2040u);
        EXPECT_EQ(shot.spectrumV.size(), 1021u);
        EXPECT_DOUBLE_EQ(shot.peakHz, 50);
        EXPECT_NEAR(shot.peakV, 300 * 0.48828125, 0.5);
    }
    const SignalSnapshot whole = trace.Snapshot(SignalScale{}, 100);
    EXPECT_EQ(whole.spectrumSamples, 2048u) << "no frequency to trim to";
}

TEST(SignalViewText, CountsSayWhatTheyCount) {
    SignalTrace trace;
    FeedSine(trace, 2048, 50, 300);
    const std::vector<std::string> lines = SignalFigureLines(trace.Snapshot(SignalScale{}, 20, 50));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Развёртка 20 мс: отсчётов на экране 11, 500 отсчётов/с, синхронизация по разнице");
    EXPECT_EQ(lines[2], "Спектр разницы по 2040 отсчётам: пик 50.00 Гц, 146.47 В");
}

TEST(SignalViewText, AxesTicksAndScales) {
    struct TickCase {
        double low, high;
        unsigned least;
        std::vector<double> ticks;
    };
    const TickCase cases[] = {
        {0, 100, 5, {0, 20, 40, 60, 80, 100}},
        {0, 250, 5, {0, 50, 100, 150, 200, 250}},
        {-300, 300, 4, {-300, -200, -100, 0, 100, 200, 300}},
        {-80, 0, 4, {-80, -60, -40, -20, 0}},
        {0, 20, 4, {0, 5, 10, 15, 20}},
        {-1.5, 1.5, 4, {-1.5, -1, -0.5, 0, 0.5, 1, 1.5}},
        {1, 1, 4, {}},
    };
    for (const TickCase& c : cases) {
        const std::vector<double> ticks = AxisTicks(c.low, c.high, c.least);
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.low << ".." << c.high;
        for (size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.ticks[i], 1e-9);
    }
    EXPECT_EQ(TimeTicks(100).back().label, "100 мс");
    EXPECT_EQ(FrequencyTicks()[1].label, "50 Гц");
    EXPECT_EQ(VoltTicks(1.5).front().label, "-1.5 В");
    EXPECT_EQ(DecibelTicks(20, -60).front().label, "-60 дБ");
    EXPECT_EQ(VoltTicks(300, TickIntervalsFor(60, 14)).size(), 3u) << "a low plot: -200, 0, 200";
    EXPECT_EQ(TickIntervalsFor(400, 14), 4u);

    SignalSnapshot shot;
    shot.screen0V = {-290, 310};
    EXPECT_EQ(TraceScale(shot), 400) << "up to a whole step of its ticks";
    shot.spectrumV = {500, 3.2, 0.01};
    EXPECT_EQ(SpectrumTopDb(shot), 20) << "the strongest line but DC, 10.1 dB, up to 10 dB";
    EXPECT_EQ(Decibels(0), kFloorDb);
    shot.peakHz = 50;
    shot.peakV = 3.2;
    EXPECT_EQ(PeakMarkText(shot), "50.00 Гц, 3.20 В (10.1 дБ)");
}

TEST(TimeBase, ChoicesAndSteps) {
    EXPECT_EQ(ValidTimeBaseMs(500), 500u);
    EXPECT_EQ(ValidTimeBaseMs(-20), kDefaultTimeBaseMs);
    EXPECT_EQ(ValidTimeBaseMs(2001), kDefaultTimeBaseMs);
    EXPECT_EQ(NextTimeBaseMs(100, 1), 200u);
    EXPECT_EQ(NextTimeBaseMs(100, -1), 50u);
    EXPECT_EQ(NextTimeBaseMs(2000, 1), 2000u);
    EXPECT_EQ(NextTimeBaseMs(20, -1), 20u);
    EXPECT_EQ(ScreenSamples(2000), 1001u);
}

// A dense trace keeps its band (every column's least and largest value); a sparse one every
// sample.
TEST(TimeBase, DecimationKeepsEveryPeak) {
    std::vector<double> values(1000);
    for (size_t i = 0; i < values.size(); ++i) values[i] = (i % 10 == 3) ? 5 : (i % 10 == 8 ? -5 : 0);
    const std::vector<PlotPoint> points = DecimateTrace(values, 100);
    ASSERT_EQ(points.size(), 200u);
    for (size_t c = 0; c < 100; ++c) {
        EXPECT_EQ(points[2 * c].value, 5) << c;
        EXPECT_EQ(points[2 * c + 1].value, -5) << c;
        EXPECT_LT(points[2 * c].x, points[2 * c + 1].x) << "in the order they came";
    }
    EXPECT_EQ(DecimateTrace(std::vector<double>(51, 1.0), 600).size(), 51u);
}

TEST(ViewPlacement, BesideTheDialogNeverOverIt) {
    const ScreenRect screen{0, 0, 1600, 1000};
    struct Case {
        const char* name;
        ScreenRect dialog;
        ScreenRect view;
    };
    const Case cases[] = {
        {"right of it", {100, 100, 600, 500}, {708, 100, 640, 480}},
        {"left of it, at the screen's right", {900, 100, 600, 500}, {252, 100, 640, 480}},
        {"kept on the screen", {100, 700, 600, 290}, {708, 520, 640, 480}},
        {"below a wide dialog", {0, 0, 1600, 400}, {0, 408, 640, 480}},
        {"shrunk into the larger side", {450, 0, 700, 1000}, {1158, 0, 442, 480}},
        {"at the screen's edge when nothing fits", {100, 0, 1450, 1000}, {960, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenRect view = BesideDialog(c.dialog, screen, 640, 480);
        EXPECT_EQ(view, c.view) << view.left << "," << view.top << " " << view.width << "x" << view.height;
    }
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
    platform::WriteProfileString(iniPath, "Options", "VerifyAfterWrite", "0");  // the sequence without the check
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
        // The calibration's own sequence; the check after the write streams for the view as well.
        platform::WriteProfileString(bench.iniPath, "Options", "VerifyAfterWrite", "0");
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


// The time base the operator chose is the settings' "ViewTimeBaseMs": every view shows it, and
// the next view, also of a dialog opened later, starts with it. A value that is none of the
// choices reads as the default.
TEST_F(SignalViewTest, TheTimeBaseIsKeptInTheSettings) {
    Settle();
    ASSERT_TRUE(Open(kA));
    EXPECT_EQ(dialog->SignalViewTimeBase(), kDefaultTimeBaseMs);
    Deliver(Data(kA, 30, 2148, 2048));
    dialog->SetSignalViewTimeBase(500);
    EXPECT_EQ(Snapshot(kA).timeBaseMs, 500u);
    EXPECT_EQ(platform::ReadProfileString(iniPath, "Options", "ViewTimeBaseMs", "", 64), "500");
    Close(kA);
    dialog->SetSignalViewTimeBase(20);
    std::ofstream(iniPath) << "[Options]\nViewTimeBaseMs=200\n";
    ASSERT_TRUE(Open(kB));
    EXPECT_EQ(dialog->SignalViewTimeBase(), 200u) << "read when a view opens";
    EXPECT_EQ(Snapshot(kB).timeBaseMs, 200u);
    std::ofstream(iniPath) << "[Options]\nViewTimeBaseMs=33\n";
    ASSERT_TRUE(Open(kA));
    EXPECT_EQ(dialog->SignalViewTimeBase(), kDefaultTimeBaseMs);
}

}  // namespace
