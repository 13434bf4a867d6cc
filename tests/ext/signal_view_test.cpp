// The live signal view: the traces, DC levels and spectrum of a channel's samples; the stream
// a view asks of an idle channel and gives back when it closes; and a calibration that runs
// exactly as without a view.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "procedure_bench.h"
#include "signal_view_model.h"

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

constexpr ChannelKey kA{0, 0x10}, kB{0, 0x11};

class SignalViewTest : public ::testing::Test, public ProcedureBench {
  protected:
    size_t Acquires(uint8_t argument, ChannelKey key) {
        size_t n = 0;
        for (const Command& c : Commands(TIRM_CMD_ACQUIRE))
            n += c.argument == argument && ChannelKey(c.board, c.address) == key;
        return n;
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
};

TEST_F(SignalViewTest, AnIdleChannelStreamsWhileItsViewsAreOpen) {
    Settle();
    ASSERT_TRUE(dialog->OpenSignalView(kA.first, kA.second));
    ASSERT_TRUE(dialog->OpenSignalView(kA.first, kA.second));
    EXPECT_EQ(Acquires(1, kA), 1u) << "one start for both views";
    EXPECT_FALSE(dialog->OpenSignalView(5, 0x10)) << "no channel there";

    Deliver(Data(kA, 30, 2148, 2048));
    SignalSnapshot shot = dialog->SignalViewSnapshot(kA.first, kA.second);
    EXPECT_EQ(shot.samples, 30u);
    EXPECT_NEAR(shot.dc0V, 100 * 0.48828125, 1e-9);
    EXPECT_EQ(Record(kA).loaded, 0) << "the channel's own block is not touched";

    dialog->CloseSignalView(kA.first, kA.second);
    EXPECT_EQ(Acquires(0, kA), 0u);
    dialog->CloseSignalView(kA.first, kA.second);
    EXPECT_EQ(Acquires(0, kA), 1u) << "the last view stops the stream";
    EXPECT_EQ(dialog->SignalViewSnapshot(kA.first, kA.second).samples, 0u);
}

TEST_F(SignalViewTest, TheDialogsCloseStopsTheViewsStreams) {
    Settle();
    ASSERT_TRUE(dialog->OpenSignalView(kB.first, kB.second));
    dialog->OnCloseDlg();
    EXPECT_EQ(Acquires(0, kB), 1u);
}

// A view opened during a calibration reads its blocks and changes nothing of it: the same
// commands, states and ROM words as the calibration without a view.
TEST_F(SignalViewTest, ACalibrationRunsAsWithoutAView) {
    view->whileMessageShown = [this](const ShownMessage& box) {
        if (box.caption == "Подключите ПРЯМОЕ постоянное напряжение")
            dialog->OpenSignalView(kA.first, kA.second);
    };
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    Settle();
    EXPECT_EQ(Commands(TIRM_CMD_ACQUIRE).size(), 18u);
    EXPECT_EQ(Commands(TIRM_CMD_WRITE_MEZROM).size(), 3u);
    for (ChannelKey key : kChannels) EXPECT_EQ(Record(key).state, CS_CALIBRATED);
    EXPECT_EQ(dialog->SignalViewSnapshot(kA.first, kA.second).samples, 2u * kBlockSamples)
        << "the direct and inverse blocks";
    dialog->CloseSignalView(kA.first, kA.second);
    EXPECT_EQ(Commands(TIRM_CMD_ACQUIRE).size(), 18u) << "the view did not start the stream";
}

}  // namespace
