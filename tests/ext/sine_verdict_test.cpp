// The sine step's verdict without its side effects (what a live view shows): for every block the
// step's own pass or failure text, with no log line and nothing of a channel touched.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis_fixture.h"

namespace {

// Feeds the same two wire blocks first to JudgeSinus and then to the step itself, Sinus(), and
// requires the same result and text from both. The order matters: the record, the state and the
// number of log lines are compared after the verdict and before the step runs, because the step
// may change them. The fixture's parameter selects the transform, so each case runs once for every
// transform instantiated.
constexpr double kBinHz2040 = 500.0 / 2040;  // bin width at 50 Hz: N = 2040

using SineVerdictTest = AnalysisTest;
INSTANTIATE_WITH_BOTH_TRANSFORMS(SineVerdictTest);

TEST_P(SineVerdictTest, SaysWhatTheStepSaysAndLogsNothing) {
    struct Case {
        const char* name;
        double SinU, SinHz, dScale;
        Counts wire0, wire1;
        bool passed;
    };
    const double exact = SinUFor637Counts(), nominal = 220 * std::sqrt(2.0);
    // In the "frequency" case the bins are 500/2040 Hz wide, so bin 204 is exactly 50 Hz and bin
    // 210 is 51.47 Hz. The stronger sine is the one off the reference.
    const Case cases[] = {
        {"nominal wires", exact, 125, 0.3, QuarterSine(2048, 637), QuarterSine(2048, 637), true},
        {"bench wires", 220, 50, 0.3, WireSine({2050.3, 2.061}, nominal, 50), WireSine({2044.8, 2.037}, nominal, 50),
         true},
        {"amplitude low", exact, 125, 0.3, QuarterSine(2048, 440), QuarterSine(2048, 637), false},
        {"zero of wire 1", exact, 125, 0.3, QuarterSine(2048, 637), QuarterSine(2078, 637), false},
        {"frequency", 220, 50, 0.3, Sine(637.19, 210 * kBinHz2040) + Sine(100, 204 * kBinHz2040) + Level(2048),
         WireSine({}, nominal, 50), false},
        {"coefficient beyond its word", exact, 125, 0.5, QuarterSine(2048, 440), QuarterSine(2048, 925), false},
        {"no sine at all", 220, 50, 0.3, Level(2048), Level(2048), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reference.SinU = c.SinU;
        reference.SinHz = c.SinHz;
        reference.dScale = c.dScale;
        FillWires(*channel, c.wire0, c.wire1);
        const MezRomRecord romBefore = channel->rom;
        const uint8_t stateBefore = channel->state;
        const size_t linesBefore = log.Lines().size();

        const SineVerdict verdict =
            JudgeSinus(channel->samples[STREAM_W0], channel->samples[STREAM_W1], reference, GetParam());
        EXPECT_EQ(log.Lines().size(), linesBefore) << "the verdict is quiet";
        EXPECT_EQ(channel->rom, romBefore);
        EXPECT_EQ(channel->state, stateBefore);

        // From here on failureText belongs to this case's step, so the comparisons below need this
        // call first.
        EXPECT_EQ(Sinus(), c.passed) << channel->failureText;
        EXPECT_EQ(verdict.passed, c.passed);
        EXPECT_EQ(verdict.failureText, channel->failureText);
        EXPECT_EQ(verdict.failureText.empty(), c.passed);
    }
}

}  // namespace
