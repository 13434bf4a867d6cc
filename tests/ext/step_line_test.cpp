// The step line of the dialog's right column through a calibration on the small simulated
// bench: the wait for the operator, each step with its reference values, the loading, the
// pause's countdown and the summary at the end; and its texts for given progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "procedure_bench.h"
#include "calibration/step_progress.h"

namespace {

// Runs calibrations on the simulated bench with scripted answers to the message boxes, then reads
// the step lines that the view collected in order. The fixture's helpers search that list for an
// exact line or fold its repeats. The last test needs no bench: it passes hand-made progress to
// StepLineText and compares the texts.
constexpr ChannelKey kA{0, 0x10};

class StepLineTest : public ::testing::Test, public ProcedureBench {
  protected:
    bool Showed(const std::string& line) const {
        return std::find(view->stepLines.begin(), view->stepLines.end(), line) != view->stepLines.end();
    }
    // The lines in order with repeats folded.
    std::vector<std::string> Distinct() const {
        // Only neighbouring repeats are folded: A, A, B, A becomes A, B, A, so a line that returns
        // later is kept.
        std::vector<std::string> lines;
        for (const std::string& line : view->stepLines)
            if (lines.empty() || lines.back() != line) lines.push_back(line);
        return lines;
    }
};

TEST_F(StepLineTest, ACalibrationShowsItsStepsPausesAndSummary) {
    std::vector<std::string> linesAtPrompts;
    view->whileMessageShown = [&](const ShownMessage&) { linesAtPrompts.push_back(view->stepLines.back()); };
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    Settle();

    EXPECT_EQ(linesAtPrompts, std::vector<std::string>(3, "Ожидание оператора"));
    for (const char* step : {"Шаг 1 из 3: синусоида 220 В 50 Гц", "Шаг 2 из 3: +96 В", "Шаг 3 из 3: −96 В"}) {
        SCOPED_TRACE(step);
        const std::string title = step;
        EXPECT_TRUE(Showed(title + ", загрузка 0\u00A0% (3 кан.)"));
        for (const char* pause : {", пауза 3 с", ", пауза 2 с", ", пауза 1 с"})
            EXPECT_TRUE(Showed(title + pause));
    }
    std::vector<std::string> lines = Distinct();
    ASSERT_FALSE(lines.empty());
    // The counts, then the report's path joined to its label by a no-break space: the view keeps
    // that on one line.
    EXPECT_EQ(lines.back(), "Откалибровано: 3, не откалибровано: 0, остановлено: 0\nОтчёт:\u00A0" +
                                directory.file("calibration_report.csv"));
    EXPECT_TRUE(Showed("Запись в ПЗУ: осталось каналов 3"));
    // The checks after the writes show until the last one ends.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("роверка после записи: каналов ") != std::string::npos;
    }));
    EXPECT_TRUE(view->runningTimers.empty()) << "the countdown ends with the calibration";
}

TEST_F(StepLineTest, ACancelledSinePromptLeavesTheLineEmpty) {
    Calibrate({MessageAnswer::Cancel});
    ASSERT_FALSE(view->stepLines.empty());
    EXPECT_EQ(view->stepLines.front(), "Ожидание оператора");
    // The cancelled prompt ends with an empty line, which clears the waiting text.
    EXPECT_EQ(view->stepLines.back(), "");
    EXPECT_TRUE(view->summaries.empty());
}

TEST_F(StepLineTest, AnEraseAloneShowsNoStepLine) {
    view->answers = {MessageAnswer::Yes};
    dialog->OnTreeKeyDown(0x44, true, true);
    Settle();
    EXPECT_TRUE(view->stepLines.empty());
    EXPECT_TRUE(view->summaries.empty());
}

TEST(StepLineText, ShowsTheStepTheLoadingAndThePause) {
    CalibrationReference reference;
    reference.SinU = 48.828125;
    reference.SinHz = 24.4140625;
    reference.U = 500;
    struct Case {
        StepProgress progress;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{.romWrites = 2}, "Запись в ПЗУ: осталось каналов 2"},
        {{.verifying = 2}, "Проверка после записи: каналов 2"},
        {{.romWrites = 1, .verifying = 2}, "Запись в ПЗУ: осталось каналов 1; проверка после записи: каналов 2"},
        {{.step = 1, .channels = 2, .loadedSamples = 2048},
         "Шаг 1 из 3: синусоида 48.8281 В 24.4141 Гц, загрузка 50\u00A0% (2 кан.)"},
        {{.step = 2, .channels = 2, .loadedSamples = 4096, .pausing = 1},
         "Шаг 2 из 3: +500 В, загрузка 100\u00A0% (2 кан.)"},
        {{.step = 3, .channels = 1, .loadedSamples = 2048, .pausing = 1, .pauseSecondsLeft = 2},
         "Шаг 3 из 3: −500 В, пауза 2 с"},
        {{.step = 2}, "Шаг 2 из 3: +500 В"},
    };
    for (const Case& c : cases) EXPECT_EQ(StepLineText(c.progress, reference), c.text);
}

}  // namespace
