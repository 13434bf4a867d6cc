// Settings that would switch a calibration's test off: a tolerance that is no number, not above
// 0 or beyond its bound keeps Calibrate from starting, with the box that names it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dialog/dialog_settings.h"
#include "platform/ini_file.h"
#include "procedure_bench.h"

namespace {

// ProcedureBench supplies the dialog, the recorded boxes, the settings file's path and the
// Calibrate and Answer steps. gtest constructs the fixture anew for each test, so no test sees the
// boxes or the dialog of another.
class RefusedSettingsTest : public ::testing::Test, public ProcedureBench {};

// Ten texts under each of four keys make 40 runs of Calibrate. 0.25 lies within the bounds of all
// four tolerances, so the same row serves as the accepted one for each key.
TEST_F(RefusedSettingsTest, ToleranceValuesThatWouldSwitchATestOffAreRefused) {
    struct Case {
        const char* text;
        bool accepted;
    } values[] = {{"nan", false}, {"NaN", false}, {"inf", false}, {"-inf", false}, {"-1", false},
                  {"0", false},   {"1e308", false}, {"abc", false}, {"", true},     {"0.25", true}};
    for (const char* key : {"dHz", "dZero", "PeakNoiseU", "dScale"})
        for (const Case& c : values) {
            SCOPED_TRACE(std::string(key) + "=" + c.text);
            platform::WriteProfileString(iniPath, "Options", key, c.text);
            // The count and the index 0 below must speak of this run alone, so the boxes of the
            // run before are dropped first.
            view->messages.clear();
            // One Cancel is enough for both outcomes: a refusal shows only its error box, and an
            // accepted value gets as far as the prompt to connect the sine, where Cancel ends the
            // run.
            Calibrate({MessageAnswer::Cancel});
            ASSERT_EQ(view->messages.size(), 1u);
            if (c.accepted) {
                EXPECT_EQ(view->messages[0].caption, "Подключите синусоиду");
            } else {
                EXPECT_EQ(view->messages[0].caption, "Недопустимые значения");
                // The box quotes the text as it stands in the file, so "NaN" and "nan" each come
                // back in their own spelling.
                EXPECT_NE(view->messages[0].text.find(std::string("Недопустимое значение допуска ") + key +
                                                      " в файле настроек \"" + c.text + "\""),
                          std::string::npos)
                    << view->messages[0].text;
                EXPECT_NE(view->messages[0].text.find("Калибровка невозможна\n"), std::string::npos);
                EXPECT_EQ(view->messages[0].icon, MessageIcon::Error);
            }
            // An empty text is accepted, as its own row shows, so the next key's runs have no
            // other key that departs from it.
            platform::WriteProfileString(iniPath, "Options", key, "");
        }
    // Checked once for all the runs: neither a refusal nor a cancelled prompt may have started a
    // stream.
    EXPECT_TRUE(Commands(TIRM_CMD_ACQUIRE).empty());
}

// The live view judges the sine against the tolerances Calibrate would take: a refused one gives
// no verdict rather than a pass.
TEST_F(RefusedSettingsTest, TheLiveViewGivesNoVerdictWithARefusedTolerance) {
    Settle();
    // 3 is within the bound of 48.828125. 1e308 is a finite number, so reading it succeeds and
    // only the bound refuses it.
    for (const char* value : {"3", "nan", "1e308"}) {
        SCOPED_TRACE(value);
        // The value must be in the file before the view opens, because this pass expects its
        // verdict to rest on it.
        platform::WriteProfileString(iniPath, "Options", "PeakNoiseU", value);
        ASSERT_TRUE(dialog->OpenSignalView(0, 0x10));
        Answer();  // the bench's sine block
        const SignalSnapshot shot = dialog->SignalViewSnapshot(0, 0x10);
        // NoReference is a result apart from Passed, so a refused tolerance cannot be taken for a
        // good sine.
        EXPECT_EQ(shot.sineCheck, std::string(value) == "3" ? SineCheck::Passed : SineCheck::NoReference);
        dialog->CloseSignalView(0, 0x10);
        Settle();
    }
}

// Three typed values and two from the file are refused together, and the operator gets one box
// with five lines instead of five boxes.
TEST_F(RefusedSettingsTest, EveryRefusedValueIsNamedInOneBox) {
    TypeReference({"inf", "500", "-1"});
    platform::WriteProfileString(iniPath, "Options", "dZero", "nan");
    platform::WriteProfileString(iniPath, "Options", "PeakNoiseU", "1e308");
    Calibrate({MessageAnswer::Cancel});
    ASSERT_EQ(view->messages.size(), 1u);
    // The whole text is compared, so the order of the lines counts: the typed values first, then
    // the tolerances. A square bracket includes its bound and a round one does not, hence
    // "(0;0.5]" for a tolerance that may not be 0. dHz and dScale were left alone and get no line.
    EXPECT_EQ(view->messages[0].text,
              "Недопустимое значение синусоидального средневыпрямленного напряжения  inf В [48.8;353.6]\n"
              "Недопустимое значение частоты синусоиды 500.0 Гц [24.4;125.0]\n"
              "Недопустимое значение постоянного напряжения -1.0 В [48.8;500.0]\n"
              "Недопустимое значение допуска dZero в файле настроек \"nan\" (0;0.5]\n"
              "Недопустимое значение допуска PeakNoiseU в файле настроек \"1e308\" (0;48.828125]\n"
              "Калибровка невозможна\n");
    EXPECT_TRUE(Commands(TIRM_CMD_ACQUIRE).empty());
}

// The first row is a plain accepted set and the second sits exactly on all four upper bounds,
// which still hold. Each later row changes one field of the first, so a failure points at that
// field's test.
TEST(ToleranceBounds, OnlyFiniteValuesAboveZeroUpToTheBoundHold) {
    struct Case {
        double dHz, dZero, PeakNoiseU, dScale;
        bool accepted;
    } cases[] = {
        {0.005, 0.01, 3, 0.3, true},
        {0.5, 0.5, 48.828125, 0.5, true},
        {0.5000001, 0.01, 3, 0.3, false},
        {0.005, std::nan(""), 3, 0.3, false},
        {0.005, 0.01, 48.9, 0.3, false},
        {0.005, 0.01, 3, -0.3, false},
        {0.005, 0.01, 3, 0, false},
        {0.005, 0.01, HUGE_VAL, 0.3, false},
    };
    for (const Case& c : cases) {
        CalibrationReference reference;
        reference.dHz = c.dHz;
        reference.dZero = c.dZero;
        reference.PeakNoiseU = c.PeakNoiseU;
        reference.dScale = c.dScale;
        // The NaN row matters because every ordered comparison with NaN is false: a test written
        // as "refuse when above the bound" would let it through.
        EXPECT_EQ(TolerancesAccepted(reference), c.accepted)
            << c.dHz << " " << c.dZero << " " << c.PeakNoiseU << " " << c.dScale;
    }
}

// The text is judged while it is being typed, so the steps on the way to a number must pass:
// empty, "48." and ".5". Sixteen characters are still allowed and seventeen are not.
TEST(ReferenceEdits, OnlyAPositiveDecimalNumberInTheMakingMayBeTyped) {
    struct Case {
        const char* text;
        bool typable;
    } cases[] = {{"", true},         {"2", true},       {"220", true},      {"48.", true},
                 {".5", true},       {"353.5533906", true}, {"1234567890123456", true},
                 {"12345678901234567", false}, {"-1", false}, {"+5", false}, {"1e3", false},
                 {"nan", false},     {"inf", false},    {"5,5", false},     {"1.2.3", false},
                 {" 5", false},      {"abc", false},    {"50 Гц", false}};
    // Typable does not mean accepted: "500" may be typed but is refused as a frequency, and
    // Calibrate checks "inf" and "-1" itself although neither can be typed.
    for (const Case& c : cases) EXPECT_EQ(ReferenceTextTypable(c.text), c.typable) << c.text;
}

}  // namespace
