// The step line, the summary box and the tree's menu on the screen: the line sits in the right
// column's free area below the buttons and its longest texts fit there; the summary box does
// not hold the dialog up and closes with it; the menu erases after the erase question.
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "dialog_on_screen.h"

namespace ext_ui_test {
namespace {

QLabel* StepLine(tirm_ui::DialogWindow& window) {
    return window.findChild<QLabel*>(QStringLiteral("stepLine"));
}

TEST_F(DialogOnScreen, TheStepLineFitsTheRightColumnBelowTheButtons) {
    Open("[Options]\nMode=calibrate\n", DefaultBenchMaps());
    QLabel* line = StepLine(*window);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->text().isEmpty());
    const QRect place = line->geometry();
    EXPECT_GT(place.top(), window->Control(IDC_STOP)->geometry().bottom());
    EXPECT_LE(place.right(), window->rect().right());
    EXPECT_LE(place.bottom(), window->rect().bottom());
    EXPECT_GE(place.left(), window->Control(IDC_TREE)->geometry().right());

    const char* texts[] = {
        "Шаг 1 из 3: синусоида 353.553 В 24.4141 Гц, загрузка 100 % (256 кан.)",
        "Шаг 3 из 3: −500 В, пауза 3 с",
        "Ожидание оператора",
        "Откалибровано: 255, не откалибровано: 1, остановлено: 0\nОтчёт:\u00A0/tmp/calibration_report.csv",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        window->ShowStepLine(text);
        // A path too wide for the column is shortened on the line; the tooltip has it whole.
        EXPECT_EQ((line->toolTip().isEmpty() ? line->text() : line->toolTip()).toStdString(), text);
        EXPECT_LE(line->heightForWidth(place.width()), place.height());
    }
    window->ShowStepLine("");
    EXPECT_TRUE(line->text().isEmpty());
}

TEST_F(DialogOnScreen, TheSummaryBoxLeavesTheDialogWorkingAndClosesWithIt) {
    Open("[Options]\nMode=calibrate\n", DefaultBenchMaps());
    window->ShowCalibrationSummary("Откалибровано: 3, не откалибровано: 0, остановлено: 0\nОтчёт: x.csv",
                                   "Калибровка завершена");
    QPointer<QMessageBox> box = window->findChild<QMessageBox*>(QStringLiteral("calibrationSummary"));
    ASSERT_FALSE(box.isNull());
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(box->windowTitle().toStdString(), "Калибровка завершена");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The dialog's own buttons still work while the box is open.
    EXPECT_TRUE(window->Control(IDC_OSCILLOGRAMS)->isEnabled());
    // The next calibration's summary takes the place of the one still open.
    window->ShowCalibrationSummary("Откалибровано: 2, не откалибровано: 1, остановлено: 0\nОтчёт: x.csv",
                                   "Калибровка завершена");
    EXPECT_TRUE(box.isNull());
    QList<QMessageBox*> boxes = window->findChildren<QMessageBox*>(QStringLiteral("calibrationSummary"));
    ASSERT_EQ(boxes.size(), 1);
    box = boxes.front();
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("Откалибровано: 2")));
    window.reset();
    EXPECT_TRUE(box.isNull());
}

}  // namespace
}  // namespace ext_ui_test

namespace ext_ui_test {
namespace {

// The tree's context menu erases as Ctrl+Shift+D does, after the same question.
TEST_F(DialogOnScreen, TheTreeMenuAsksTheEraseQuestion) {
    Open("", DefaultBenchMaps());
    ClickCheckBox("[0] Канал TIRM");
    AnswerBoxes([](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton); });
    QWidget* viewport = Tree().viewport();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 10), viewport->mapToGlobal(QPoint(20, 10)));
    QCoreApplication::sendEvent(viewport, &click);
    QMenu* menu = window->findChild<QMenu*>(QStringLiteral("treeMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    menu->actions()[0]->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !seenBoxes.empty(); }, 5000));
    ASSERT_EQ(seenBoxes.size(), 1u);
    EXPECT_EQ(seenBoxes[0].caption, "СТЕРЕТЬ калибровку выбранных каналов???");
    EXPECT_EQ(seenBoxes[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(CTIRMDlg::GetChannelRecord(Node("[0] Канал TIRM"))->state, CS_ROM_WRITE_PAUSE);
}

}  // namespace
}  // namespace ext_ui_test

namespace ext_ui_test {
namespace {

TEST_F(DialogOnScreen, BoardsStandInTheOrderOfTheirNumbersOnTheScreen) {
    Open();
    for (uint32_t board : {1u, 0u, 1u, 0u})
        Deliver({ResMap(board, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(board, 1)})});
    ASSERT_EQ(Tree().topLevelItemCount(), 2);
    EXPECT_TRUE(Tree().topLevelItem(0)->text(0).startsWith(QStringLiteral("[0] ")));
    EXPECT_TRUE(Tree().topLevelItem(1)->text(0).startsWith(QStringLiteral("[1] ")));
}

}  // namespace
}  // namespace ext_ui_test

namespace ext_ui_test {
namespace {

// A larger window gives the tree the room; the right column keeps its distance to the right
// edge; the template's size is the smallest.
TEST_F(DialogOnScreen, TheTreeGrowsWithTheWindowAndTheRightColumnFollowsItsEdge) {
    Open("[Options]\nMode=calibrate\n", DefaultBenchMaps());
    const QSize start = window->size();
    const QRect tree = window->Control(IDC_TREE)->geometry();
    const QRect stop = window->Control(IDC_STOP)->geometry();
    const QRect edit = window->Control(IDC_SIN_U)->geometry();
    const QRect line = window->findChild<QLabel*>(QStringLiteral("stepLine"))->geometry();
    const QSize gained(300, 200);
    window->resize(start + gained);
    QCoreApplication::processEvents();
    ASSERT_EQ(window->size(), start + gained);
    EXPECT_EQ(window->Control(IDC_TREE)->geometry(), QRect(tree.topLeft(), tree.size() + gained));
    EXPECT_EQ(window->Control(IDC_STOP)->geometry(), stop.translated(gained.width(), 0));
    EXPECT_EQ(window->Control(IDC_SIN_U)->geometry(), edit.translated(gained.width(), 0));
    const QRect grownLine = window->findChild<QLabel*>(QStringLiteral("stepLine"))->geometry();
    EXPECT_EQ(grownLine,
              QRect(line.topLeft() + QPoint(gained.width(), 0), line.size() + QSize(0, gained.height())));

    window->resize(start - QSize(100, 100));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), start) << "no smaller than the template";
    EXPECT_EQ(window->Control(IDC_TREE)->geometry(), tree);
}

}  // namespace
}  // namespace ext_ui_test
