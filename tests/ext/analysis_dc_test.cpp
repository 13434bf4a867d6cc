// The direct and inverse DC steps: the voltage of the difference channel, the scale and
// polarity tests, the refinement of MulU, the noise tests, the texts and log lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis_fixture.h"

namespace {

// A 125 Hz ripple of so many counts (0, +r, 0, -r), held exactly by the counts.
Counts Ripple(int counts) {
    return QuarterSine(0, counts);
}

// Wires whose means differ by b counts (B with nominal coefficients), each with a ripple.
class DcStepTest : public AnalysisTest {
  protected:
    DcStepTest() { SetNominalCoefficients(*channel); }

    void Between(int b, int ripple0 = 2, int ripple1 = 2) {
        FillWires(*channel, Level(2048 + b / 2) + Ripple(ripple0),
                  Level(2048 - (b - b / 2)) + Ripple(ripple1));
    }
};
INSTANTIATE_WITH_BOTH_TRANSFORMS(DcStepTest);

TEST_P(DcStepTest, DirectStep) {
    struct Case {
        int b;  // counts of UW; 0.48828125 V each
        const char* failure;
        double mulU;  // after the step
        double expectedDc;
    };
    const Case cases[] = {
        {256, "", 0.48828125, 125},
        {-256, "", 0.48828125, -125},
        {260, "", 125.0 / 260, 125},  // 126.95 V: the scale 0.9846 passes and refines MulU
        {128, "На проводе 0: Напряжение 62.5В", 0.48828125, 125},
        {192, "На проводе 0: Масштаб 1.3333", 0.48828125, 125},  // 93.75 V: within the voltage window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        SetNominalCoefficients(*channel);
        channel->failureText = "old";
        Between(c.b);
        const bool passed = *c.failure == '\0';
        EXPECT_EQ(Direct(), passed);
        EXPECT_EQ(channel->state, passed ? CS_DIRECT_DONE : CS_FAILED);
        EXPECT_EQ(channel->failureText, passed ? "old" : c.failure);
        EXPECT_EQ(channel->MulU, c.mulU);
        EXPECT_EQ(channel->rom.mulU, static_cast<uint16_t>(std::floor(c.mulU * 65536 + 0.5)));
        EXPECT_EQ(channel->expectedDc, c.expectedDc);
    }
}

TEST_P(DcStepTest, InverseStep) {
    struct Case {
        int b;
        const char* failure;
        double mulU;
    };
    // After a direct step at +125 V. The polarity limit: |V + 125 V| up to 2 * 3 V (12.29 counts).
    const Case cases[] = {
        {-256, "", 0.48828125},
        {-250, "", (250 * 0.48828125 + 125) / (2 * 250)},  // the mean of both volts per count
        {-244, "", (244 * 0.48828125 + 125) / (2 * 244)},  // 12 counts off
        {-243, "На проводе 0: Нет переполюсовки 125.0В/-118.7В", 0.48828125},  // 13 counts off
        {256, "На проводе 0: Нет переполюсовки 125.0В/125.0В", 0.48828125},    // the same polarity again
        {-128, "На проводе 0: Напряжение -62.5В", 0.48828125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        SetNominalCoefficients(*channel);
        channel->expectedDc = 125;
        Between(c.b);
        const bool passed = *c.failure == '\0';
        EXPECT_EQ(Inverse(), passed);
        EXPECT_EQ(channel->state, passed ? CS_INVERT_DONE : CS_FAILED);
        if (!passed) {
            EXPECT_EQ(channel->failureText, c.failure);
        }
        EXPECT_EQ(channel->MulU, c.mulU);
        EXPECT_EQ(channel->expectedDc, 125) << "only the direct step sets it";
    }
}

TEST_P(DcStepTest, NoiseFailsOnEitherWire) {
    // 10 counts of ripple: above the 6.14 counts of 3 V, as a component and as half-peaks.
    Between(256, 2, 10);
    EXPECT_FALSE(Direct());
    EXPECT_EQ(channel->failureText, "На проводе 1: Сильный шум 125.000 Гц 4.9 В;Пиковый шум -4.9/+4.9 В");
    Between(256, 10, 10);
    EXPECT_FALSE(Direct());
    EXPECT_EQ(channel->failureText,
              "На проводе 0: Сильный шум 125.000 Гц 4.9 В;Пиковый шум -4.9/+4.9 В На проводе 1: Сильный шум "
              "125.000 Гц 4.9 В;Пиковый шум -4.9/+4.9 В");
    EXPECT_EQ(Logged(EXT_LOG_ERROR).back(), channel->failureText);
}

TEST_P(DcStepTest, TextsAndLogLines) {
    channel->resultText = "sine;";
    Between(256);
    ASSERT_TRUE(Direct());
    const char* wires =
        "0[Макс.шум 125.000 Гц 1.0 В;Пиков.шум -1.0/+1.0 В],1[Макс.шум 125.000 Гц 1.0 В;Пиков.шум -1.0/+1.0 "
        "В],";
    EXPECT_EQ(channel->resultText,
              std::string("sine;") + wires + "S[Напряжение 125.0 В;Масштаб 1.0000;В/деление 0.488],");
    Between(-256);
    ASSERT_TRUE(Inverse());
    EXPECT_EQ(channel->resultText, std::string("sine;") + wires +
                                       "S[Напряжение 125.0 В;Масштаб 1.0000;В/деление 0.488]," + wires +
                                       "S[Напряжение -125.0 В;В/деление 0.48828],");
    const std::vector<std::string> expected = {
        "DIRECT Mez=1 Chan=2",
        "0[Макс.шум 125.000 Гц 1.0 В;Пиков.шум -1.0/+1.0 В],",
        "1[Макс.шум 125.000 Гц 1.0 В;Пиков.шум -1.0/+1.0 В],",
        "S[Напряжение 125.0 В;Масштаб 1.0000;В/деление 0.488],",
        "INVERT Mez=1 Chan=2",
        "0[Макс.шум 125.000 Гц 1.0 В;Пиков.шум -1.0/+1.0 В],",
        "1[Макс.шум 125.000 Гц 1.0 В;Пиков.шум -1.0/+1.0 В],",
        "S[Напряжение -125.0 В;В/деление 0.48828],",
    };
    EXPECT_EQ(Logged(EXT_LOG_INFO), expected);
}

// A whole calibration of nominal wires: the coefficients of the sine step survive both DC steps.
TEST_P(DcStepTest, ThreeStepsOfNominalWires) {
    reference.SinHz = 125;
    reference.SinU = SinUFor637Counts();
    FillWires(*channel, QuarterSine(2048, 637), QuarterSine(2048, 637));
    ASSERT_TRUE(Sinus()) << channel->failureText;
    Between(256);
    ASSERT_TRUE(Direct()) << channel->failureText;
    Between(-256);
    ASSERT_TRUE(Inverse()) << channel->failureText;
    EXPECT_EQ(channel->state, CS_INVERT_DONE);
    EXPECT_EQ(channel->rom, (MezRomRecord{32768, 0, 32000}));
    EXPECT_EQ(channel->MulU, 0.48828125);
    EXPECT_NE(channel->resultText.find("S[В/деление 0.48828]"), std::string::npos);
}

// MulU may not grow past its word either: the step fails and keeps the MulU it had.
TEST_P(DcStepTest, RefinedMulUBeyondItsWordFails) {
    reference.dScale = 0.5;
    channel->MulU = 0.7;
    Between(122);  // 85.4 V: the scale 1.46 passes, MulU = 125 / 122 would not fit
    EXPECT_FALSE(Direct());
    EXPECT_EQ(channel->MulU, 0.7);
    EXPECT_EQ(channel->rom.mulU, 45875);
    EXPECT_EQ(channel->failureText.rfind("На проводе 0: Коэффициенты вне диапазона", 0), 0u)
        << channel->failureText;
}

}  // namespace
