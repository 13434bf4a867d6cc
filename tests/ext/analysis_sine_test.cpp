// The sine step: thresholds, the frequency window and its fallback bin, the amplitude and
// scale tests, zero offsets, the peak-noise and symmetry tests, the coefficients and their
// words, the texts and log lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis_fixture.h"
#include "analysis/sine_thresholds.h"

namespace {

constexpr double kBinHz2040 = 500.0 / 2040;  // bin width at 50 Hz: N = 2040

// Whether text matches pattern, where '*' stands for any bytes and '?' for any one byte.
bool GlobMatch(const std::string& pattern, const std::string& text, size_t p = 0, size_t t = 0) {
    if (p == pattern.size()) return t == text.size();
    if (pattern[p] == '*')
        return GlobMatch(pattern, text, p + 1, t) || (t < text.size() && GlobMatch(pattern, text, p, t + 1));
    return t < text.size() && (pattern[p] == '?' || pattern[p] == text[t]) &&
           GlobMatch(pattern, text, p + 1, t + 1);
}

// Nominal wire 1 under the default 220 V, 50 Hz.
Counts NominalSine() {
    return WireSine({}, 220 * std::sqrt(2.0), 50);
}

TEST(SineThresholdsTest, For220Volts) {
    const SineThresholds limits = SineThresholdsFor(DefaultReference());
    EXPECT_NEAR(limits.A, 311.127, 0.0005);
    EXPECT_NEAR(limits.aLow, 446.03, 0.005);
    EXPECT_NEAR(limits.aHigh, 828.34, 0.005);
    EXPECT_NEAR(limits.L, 388.46, 0.005);
    EXPECT_DOUBLE_EQ(limits.fLow, 49.75);
    EXPECT_DOUBLE_EQ(limits.fHigh, 50.25);
}

using SineStepTest = AnalysisTest;
INSTANTIATE_WITH_BOTH_TRANSFORMS(SineStepTest);

// Exact 125 Hz sines of 637 counts read by nominal wires as the reference's amplitude.
class ExactSineTest : public AnalysisTest {
  protected:
    ExactSineTest() {
        reference.SinHz = 125;
        reference.SinU = SinUFor637Counts();
    }
};
INSTANTIATE_WITH_BOTH_TRANSFORMS(ExactSineTest);

TEST_P(ExactSineTest, NominalWiresGiveNominalCoefficients) {
    FillWires(*channel, QuarterSine(2048, 637), QuarterSine(2048, 637));
    ASSERT_TRUE(Sinus()) << channel->failureText;
    EXPECT_EQ(channel->state, CS_SINE_DONE);
    EXPECT_EQ(channel->rom, (MezRomRecord{32768, 0, 32000}));
    EXPECT_EQ(channel->Mul0, 1);
    EXPECT_EQ(channel->Sub1, 0);
    EXPECT_EQ(channel->MulU, 0.48828125);
    EXPECT_EQ(channel->failureText, "");
    EXPECT_TRUE(Logged(EXT_LOG_ERROR).empty());

    const std::vector<std::string> info = Logged(EXT_LOG_INFO);
    ASSERT_EQ(info.size(), 6u);
    EXPECT_EQ(info[0], "SINUS Mez=1 Chan=2");
    EXPECT_EQ(info[3], "C0=2048.000000,X0=2.048000,C1=2048.000000,X1=2.048000");
    EXPECT_EQ(info[4], "Mul0=1.000000,Sub1=0.000000,MulU=0.488281");
    EXPECT_EQ(info[5], "S[В/деление 0.48828]");
    EXPECT_EQ(channel->resultText, info[1] + info[2] + info[5]);
    // The strongest other component of a pure sine is round-off: its bin is whatever comes out,
    // and so is the sign of the half-peaks less the amplitude.
    const std::string wire =
        "?[Синус 125.000 Гц 311.0 В;Масштаб 1.0000;Макс.шум *.000 Гц 0.0 В;Ноль 0.0;Пиков.шум -*0.0/+*0.0 "
        "В;Симметрия -637.0/+637.0],";
    EXPECT_TRUE(GlobMatch(wire, info[1])) << info[1];
    EXPECT_TRUE(GlobMatch(wire, info[2])) << info[2];
    EXPECT_EQ(info[1][0], '0');
    EXPECT_EQ(info[2][0], '1');
}

TEST_P(ExactSineTest, Sub1RoundsHalfUp) {
    struct Case {
        double zero1;
        int16_t word;
    };
    for (const Case& c : {Case{2045.5, -2}, Case{2050.5, 3}}) {
        SCOPED_TRACE(c.zero1);
        FillWires(*channel, QuarterSine(2048, 637), QuarterSine(c.zero1, 637));
        ASSERT_TRUE(Sinus()) << channel->failureText;
        EXPECT_EQ(channel->rom.sub1, c.word);
        EXPECT_EQ(channel->Sub1, c.word);
        EXPECT_EQ(channel->rom.mul0, 32768);
    }
}

TEST_P(ExactSineTest, AmplitudeAndScaleWindows) {
    struct Case {
        int amplitude;
        const char* failure;  // "" when passed
    };
    // aLow 445.9, aHigh 828.1 counts; the scale 311.04 V / (a * 0.48828125) within 1 +- 0.3.
    const Case cases[] = {
        {440, "На проводе 0: Амплитуда 214.84 В;Масштаб 1.4477"},
        {452, "На проводе 0: Масштаб 1.4093"},
        {822, ""},
        {835, "На проводе 0: Амплитуда 407.71 В"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amplitude);
        FillWires(*channel, QuarterSine(2048, c.amplitude), QuarterSine(2048, 637));
        EXPECT_EQ(Sinus(), *c.failure == '\0');
        EXPECT_EQ(channel->failureText, c.failure);
    }
}

TEST_P(ExactSineTest, ZeroOffsetOfWire1AloneFails) {
    struct Case {
        double zero1;
        const char* failure;
    };
    // The limit is 0.01 * 2048 = 20.48 counts either way.
    const Case cases[] = {
        {2068, ""},
        {2078, "На проводе 1: Смещение нуля 30.0"},
        {2069, "На проводе 1: Смещение нуля 21.0"},
        {2027, "На проводе 1: Смещение нуля -21.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zero1);
        channel->rom = MezRomRecord::Erased();
        FillWires(*channel, QuarterSine(2048, 637), QuarterSine(c.zero1, 637));
        const bool passed = *c.failure == '\0';
        EXPECT_EQ(Sinus(), passed);
        EXPECT_EQ(channel->state, passed ? CS_SINE_DONE : CS_FAILED);
        EXPECT_EQ(channel->failureText, c.failure);
        if (passed) continue;
        EXPECT_EQ(channel->rom, MezRomRecord::Erased()) << "a failed step leaves the ROM record alone";
        ASSERT_FALSE(Logged(EXT_LOG_ERROR).empty());
        EXPECT_EQ(Logged(EXT_LOG_ERROR).back(), c.failure);
    }
}

// A deep spike below one trough: a peak noise and an asymmetry when the sine was found.
Counts WithSpike(Counts counts) {
    return [counts](unsigned i) { return i == 1000 ? 2048.0 - 637 - 850 : counts(i); };
}

TEST_P(SineStepTest, PeakNoiseAndSymmetryOnlyWhenTheSineWasFound) {
    struct Case {
        const char* name;
        Counts wire0;
        bool measured;
    };
    const Case cases[] = {
        {"sine found", WithSpike(WireSine({}, 220 * std::sqrt(2.0), 50)), true},
        {"amplitude failed", WithSpike(WireSine({2048, 0.9}, 220 * std::sqrt(2.0), 50)), false},
        // Peak at bin 210 (51 Hz), the 637 counts at the expected bin 204 pass the amplitude.
        {"frequency failed", Sine(637.19, 204 * kBinHz2040) + Sine(700, 210 * kBinHz2040) + Level(2048),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillWires(*channel, c.wire0, NominalSine());
        EXPECT_FALSE(Sinus());
        const std::string& text = channel->failureText;
        EXPECT_EQ(text.find("На проводе 1"), std::string::npos) << text;
        EXPECT_EQ(text.find("Пиковый шум") != std::string::npos, c.measured) << text;
        EXPECT_EQ(text.find("Несимметрично") != std::string::npos, c.measured) << text;
    }
}

TEST_P(SineStepTest, FrequencyWindowAtBins203To205) {
    struct Case {
        unsigned bin;
        const char* shown;  // the wire's frequency in its result text
        bool passed;
    };
    const Case cases[] = {
        {202, "49.000", false}, {203, "49.000", true},  {204, "50.000", true},
        {205, "50.000", true},  {206, "50.000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bin);
        FillWires(*channel, Sine(637.19, c.bin * kBinHz2040) + Level(2048), NominalSine());
        EXPECT_EQ(Sinus(), c.passed) << channel->failureText;
        EXPECT_EQ(channel->resultText.rfind(std::string("0[Синус ") + c.shown + " Гц", 0), 0u)
            << channel->resultText;
        if (!c.passed) {
            EXPECT_EQ(channel->failureText.rfind(std::string("На проводе 0: Частота ") + c.shown + " Гц;", 0),
                      0u)
                << channel->failureText;
        }
    }
}

// A peak outside the window fails with its own frequency; the amplitude then comes from the
// expected bin 204 (100 counts there), and the peak counts as the strongest other component.
TEST_P(SineStepTest, PeakOutsideTheWindowFallsBackToTheExpectedBin) {
    FillWires(*channel, Sine(637.19, 210 * kBinHz2040) + Sine(100, 204 * kBinHz2040) + Level(2048),
              NominalSine());
    EXPECT_FALSE(Sinus());
    EXPECT_EQ(channel->state, CS_FAILED);
    EXPECT_EQ(
        channel->failureText.rfind(
            "На проводе 0: Частота 51.000 Гц;Амплитуда 48.83 В;Сильный шум 51.000 Гц 311.1 В;Масштаб 6.37",
            0),
        0u)
        << channel->failureText;
    EXPECT_EQ(channel->resultText.rfind("0[Синус 51.000 Гц 48.8 В;Масштаб 6.37", 0), 0u)
        << channel->resultText;
}

TEST_P(SineStepTest, DefaultBenchSinePasses) {
    // Zero levels and gains near the nominal ones, as a real pair of wires reads them.
    FillWires(*channel, WireSine({2050.3, 2.061}, 220 * std::sqrt(2.0), 50),
              WireSine({2044.8, 2.037}, 220 * std::sqrt(2.0), 50));
    ASSERT_TRUE(Sinus()) << channel->failureText;
    // Ten samples a period round the sine the same way in every period: the amplitude reads
    // a few parts in ten thousand off, the zero level a few hundredths of a count.
    EXPECT_NEAR(channel->Mul0, 2.037 / 2.061, 5e-4);
    EXPECT_NEAR(channel->Sub1, 2044.8 - 2050.3 * 2.037 / 2.061, 1);
    EXPECT_NEAR(channel->MulU, 1 / 2.037, 5e-4);
    EXPECT_EQ(channel->Mul0, channel->rom.mul0 * 2.0 / 65536);
    EXPECT_EQ(channel->MulU, channel->rom.mulU / 65536.0);
}

// With tolerances wide enough, wire 1 may read twice the gain of wire 0: Mul0 would wrap round
// in its word. The step fails instead of handing the ROM a wrong coefficient.
TEST_P(ExactSineTest, CoefficientBeyondItsWordFails) {
    reference.dScale = 0.5;
    FillWires(*channel, QuarterSine(2048, 440), QuarterSine(2048, 925));
    EXPECT_FALSE(Sinus());
    EXPECT_EQ(channel->state, CS_FAILED);
    EXPECT_EQ(channel->rom, MezRomRecord::Erased());
    EXPECT_EQ(channel->failureText.rfind("На проводе 0: Коэффициенты вне диапазона Mul0=2.1023,", 0), 0u)
        << channel->failureText;
}

}  // namespace
