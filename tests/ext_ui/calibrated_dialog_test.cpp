// A whole calibration of the default bench on the screen, the bench's answers played by the
// test: the step line while it runs, the summary box and line at the end, and a picture of the
// dialog after it in <build>/screenshots/.
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <map>
#include <numbers>

#include "dialog_on_screen.h"

namespace ext_ui_test {
namespace {

// Wire 0's gain; with its offset of 2050 counts, +96 V becomes 2050 + 196.608, sent as 2247, and
// −96 V becomes 1853.
constexpr double kCountsPerVolt = 2.048;

// The step's signal on a channel's wires: the sine, then +96 V, then -96 V on wire 0; us is
// what the calibrated stream reads (the check after the write asks for it alone).
Message StepBlock(uint32_t board, uint32_t address, int step, double us = 0) {
    std::vector<uint8_t> payload;
    for (unsigned f = 0; f < kBlockSamples; ++f) {
        const double sine = std::numbers::sqrt2 * 220 * std::sin(2 * std::numbers::pi * 50 * f / 500.0);
        const double u0 = step == 0 ? sine : step == 1 ? 96 : -96;
        const double u1 = step == 0 ? sine : 0;
        for (double counts : {2050 + kCountsPerVolt * u0, 2040 + 2.1 * u1, 0.0, us}) {
            const auto word = static_cast<uint16_t>(static_cast<int16_t>(std::lround(counts)));
            payload.push_back(static_cast<uint8_t>(word & 0xFF));
            payload.push_back(static_cast<uint8_t>(word >> 8));
        }
    }
    return TirmReply(board, address, TIRM_MSG_DATA, 4, payload);
}

TEST_F(DialogOnScreen, AWholeCalibrationEndsWithItsSummary) {
    Open("[Options]\nMode=calibrate\n", DefaultBenchMaps());
    for (int i = 0; i < Tree().topLevelItemCount(); ++i)
        ClickCheckBox(Tree().topLevelItem(i)->text(0).toStdString());
    window->SetControlText(IDC_SIN_U, "220");
    window->SetControlText(IDC_SIN_HZ, "50");
    window->SetControlText(IDC_DC_U, "96");
    AnswerBoxes([](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton); });
    auto* line = window->findChild<QLabel*>(QStringLiteral("stepLine"));
    ASSERT_NE(line, nullptr);
    std::vector<std::string> lines;
    size_t answered = 0;
    std::map<uint32_t, int> starts;
    // The bench: a block for every start, the record back for every write.
    auto answer = [&] {
        if (lines.empty() || lines.back() != line->text().toStdString())
            lines.push_back(line->text().toStdString());
        std::vector<SentMessage> sent = recorder.TirmCommands();
        for (; answered < sent.size(); ++answered) {
            const SentMessage& m = sent[answered];
            const uint32_t address = TirmChannelAddress(m.Destination());
            if (m.Command() == TIRM_CMD_ACQUIRE && m.Argument() == 1 && m.PayloadLength() == 2)
                Deliver({StepBlock(m.board, address, 2, -96)});  // the inverse DC is still connected
            else if (m.Command() == TIRM_CMD_ACQUIRE && m.Argument() == 1)
                Deliver({StepBlock(m.board, address, starts[m.board * 256 + address]++ % 3)});
            if (m.Command() == TIRM_CMD_WRITE_MEZROM)
                Deliver({TirmReply(m.board, address, TIRM_MSG_MEZROM, 0,
                                   std::vector<uint8_t>(m.bytes.end() - m.PayloadLength(), m.bytes.end()))});
        }
    };
    QTimer::singleShot(0, window.get(), [&] {
        QTest::mouseClick(static_cast<QPushButton*>(window->Control(IDC_CALIBRATE)), Qt::LeftButton);
    });
    auto summary = [&] { return window->findChild<QMessageBox*>(QStringLiteral("calibrationSummary")); };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            answer();
            return summary() != nullptr;
        },
        40000))
        << [&] {
               std::string all;
               for (const std::string& l : lines) all += l + "\n";
               for (const SeenBox& b : seenBoxes) all += "box: " + b.caption + "\n";
               return all;
           }();
    EXPECT_EQ(summary()->text().toStdString().rfind(
                  "Откалибровано: 16, не откалибровано: 0, остановлено: 0\nОтчёт: ", 0),
              0u)
        << summary()->text().toStdString();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Шаг 1 из 3: синусоида 220 В 50 Гц, пауза 3 с"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Шаг 3 из 3: −96 В, пауза 1 с"), lines.end());
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("Откалибровано: 16")));

    QDir().mkpath(SCREENSHOT_DIR);
    EXPECT_TRUE(
        window->grab().save(QStringLiteral(SCREENSHOT_DIR "/tirm_dialog_after_calibration.png"), "PNG"));
    summary()->close();
}

}  // namespace
}  // namespace ext_ui_test
