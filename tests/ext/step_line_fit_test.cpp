// The step line's words in a column: blanks wrap, a word wider than the column is shortened in
// its middle and keeps its start and end; a width of one unit per code point.
#include "dialog/step_line_fit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int CodePoints(const std::string& text) {
    int count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

TEST(StepLineFit, AWordWiderThanTheColumnIsShortenedInItsMiddle) {
    struct Case {
        const char* text;
        int column;
        const char* fitted;
    } cases[] = {
        {"Шаг 1 из 3: синусоида 220 В 50 Гц, загрузка 36\u00A0% (16 кан.)", 12,
         "Шаг 1 из 3: синусоида 220 В 50 Гц, загрузка 36\u00A0% (16 кан.)"},
        {"Отчёт:\u00A0/tmp/run/calibration_report.csv", 20, "Отчёт:\u00A0/tm…eport.csv"},
        {"Откалибровано: 3\nОтчёт:\u00A0/a/b.csv", 8, "Отка…но: 3\nОтчё…csv"},
        {"Откалибровано: 3\nОтчёт:\u00A0/a/b.csv", 15, "Откалибровано: 3\nОтчёт:\u00A0/a/b.csv"},
        {"abcdef", 1, "…"},
        {"", 5, ""},
    };
    for (const Case& c : cases) {
        std::string fitted = FitStepLineWords(c.text, c.column, CodePoints);
        EXPECT_EQ(fitted, c.fitted) << c.text;
    }
}

}  // namespace
