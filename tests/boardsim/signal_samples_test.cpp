// The frames' raw material: the noise's statistics and the sine that turns from frame to frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "tirm/signal_script.h"
#include "tirm/wire_model.h"

namespace boardsim {
namespace {

TEST(SimulatedNoise, IsStandardNormalAndUncorrelated) {
    SplitMix64 draws(TirmSeed(1, 3, 0x102, TirmStream::Noise));
    constexpr int kDraws = 400000;
    double sum = 0, squares = 0, fourth = 0, lag = 0, previous = 0;
    int beyondTwo = 0, beyondThree = 0, positive = 0;
    for (int i = 0; i < kDraws; ++i) {
        const double x = draws.Gaussian();
        sum += x;
        squares += x * x;
        fourth += x * x * x * x;
        lag += x * previous;
        previous = x;
        beyondTwo += std::fabs(x) > 2;
        beyondThree += std::fabs(x) > 3;
        positive += x > 0;
    }
    // Margins of five standard errors or more at this number of draws.
    EXPECT_NEAR(sum / kDraws, 0, 0.008);
    EXPECT_NEAR(squares / kDraws, 1, 0.012);
    EXPECT_NEAR(fourth / kDraws, 3, 0.05);
    EXPECT_NEAR(lag / kDraws, 0, 0.008);
    EXPECT_NEAR(static_cast<double>(positive) / kDraws, 0.5, 0.004);
    EXPECT_NEAR(static_cast<double>(beyondTwo) / kDraws, 0.0455, 0.0017);
    EXPECT_NEAR(static_cast<double>(beyondThree) / kDraws, 0.0027, 0.0005);
}

TEST(SimulatedNoise, TheSameSeedGivesTheSameDraws) {
    SplitMix64 a(TirmSeed(7, 1, 0x201, TirmStream::Noise)), b(TirmSeed(7, 1, 0x201, TirmStream::Noise));
    for (int i = 0; i < 1001; ++i) {
        // Both draws through memory: the 32-bit Windows build keeps one of two fresh values in an
        // x87 register at more than a double's precision, and the compare would see that.
        volatile double first = a.Gaussian(), second = b.Gaussian();
        ASSERT_EQ(first, second) << "draw " << i;
    }
}

struct SamplesCase {
    SignalStep step;
    uint64_t first;
    double phase;
    double hzOverride;
};

class SignalSamplesTest : public ::testing::TestWithParam<SamplesCase> {};

TEST_P(SignalSamplesTest, FollowTheVoltagesFrameByFrame) {
    const SamplesCase& c = GetParam();
    SignalSamples samples(c.step, c.first, c.phase, c.hzOverride);
    for (uint64_t i = 0; i < 256; ++i, samples.Step()) {
        const double t = static_cast<double>(c.first + i) / 500;
        const WireVoltages want = VoltagesAt(c.step, t, c.phase, c.hzOverride);
        for (int w = 0; w < 2; ++w)
            ASSERT_NEAR(samples.Voltages().u[w], want.u[w], 1e-6) << "frame " << c.first + i << " wire " << w;
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, SignalSamplesTest,
                         ::testing::Values(SamplesCase{{SignalStep::Kind::Sine, 50, 220}, 0, 0, 0},
                                           SamplesCase{{SignalStep::Kind::Sine, 50, 220}, 123457, 4.1, 0},
                                           SamplesCase{{SignalStep::Kind::Sine, 50, 220}, 37, 1.0, 47.3},
                                           SamplesCase{{SignalStep::Kind::Sine, 61.7, 10}, 900001, 6.2, 0},
                                           SamplesCase{{SignalStep::Kind::Dc, 0, -96}, 55, 2.0, 0},
                                           SamplesCase{{SignalStep::Kind::Zero, 0, 0}, 9, 0.5, 0}));

}  // namespace
}  // namespace boardsim
