// What the operator sees of the right column: the summary's report line stays on one line of
// the step line, shortened in its middle with the whole text in its tooltip; the reference edits
// refuse what is no number as it is typed, and the settings' texts stand as they are.
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "dialog_on_screen.h"
#include "reference_typing_cases.h"

namespace ext_ui_test {
namespace {

TEST_F(DialogOnScreen, TheSummarysReportLineStaysOnOneLineOfTheColumn) {
    Open("[Options]\nMode=calibrate\n", DefaultBenchMaps());
    auto* line = window->findChild<QLabel*>(QStringLiteral("stepLine"));
    ASSERT_NE(line, nullptr);
    const std::string path = "/tmp/vexoio-test-565b39301d7-1/a/much/longer/directory/calibration_report.csv";
    const std::string text = "Откалибровано: 16, не откалибровано: 0, остановлено: 0\nОтчёт:\u00A0" + path;
    window->ShowStepLine(text);
    const QStringList lines = line->text().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].toStdString(), "Откалибровано: 16, не откалибровано: 0, остановлено: 0");
    const QString report = lines[1];
    EXPECT_TRUE(report.startsWith(QString::fromUtf8("Отчёт:\u00A0/tmp"))) << report.toStdString();
    EXPECT_TRUE(report.endsWith(QStringLiteral("report.csv"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QChar(0x2026)));
    const QFontMetrics metrics(line->font());
    EXPECT_LE(metrics.horizontalAdvance(report), line->width()) << "one line in the column";
    EXPECT_LE(line->heightForWidth(line->width()), line->height());
    EXPECT_EQ(line->toolTip().toStdString(), text);

    window->ShowStepLine("Ожидание оператора");
    EXPECT_EQ(line->text().toStdString(), "Ожидание оператора");
    EXPECT_TRUE(line->toolTip().isEmpty());
}

TEST_F(DialogOnScreen, TheReferenceEditsRefuseWhatIsNoNumberAsItIsTyped) {
    Open("[Options]\nMode=calibrate\nU=abc\n", DefaultBenchMaps());
    auto* sine = qobject_cast<QLineEdit*>(window->Control(IDC_SIN_U));
    ASSERT_NE(sine, nullptr);
    for (const ReferenceTypingCase& c : kReferenceTypingCases) {
        SCOPED_TRACE(c.typed);
        sine->clear();
        QTest::keyClicks(sine, QString::fromUtf8(c.typed));
        EXPECT_EQ(sine->text().toStdString(), c.shown);
    }
    // The settings' text stands as it is, for the check on Calibrate to name.
    EXPECT_EQ(window->ControlText(IDC_DC_U), "abc");
}

}  // namespace
}  // namespace ext_ui_test
