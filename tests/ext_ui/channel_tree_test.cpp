// The checked tree on the screen: the default bench's items with their looks, clicks on a box
// against clicks on a label, the keyboard, the status strips and the rows that are repainted.
#include <QDeadlineTimer>
#include <QPainter>
#include <QTest>

#include "dialog_on_screen.h"

namespace ext_ui_test {
namespace {

constexpr const char* kBoard0 = "[0] Плата Шеран-5";
constexpr const char* kTirm4 = "[1] Мезонин TIRM4";
constexpr const char* kTirm8 = "[2] Мезонин TIRM8";

const QColor kBlack(0, 0, 0), kBlue(0, 0, 255), kPartial(64, 64, 128), kGrey(128, 128, 128);

// The tree's texts in order, two blanks per level.
std::string TreeText(QTreeWidgetItem* item, int depth = 0) {
    std::string out;
    if (depth > 0) out = std::string(2 * (depth - 1), ' ') + item->text(0).toStdString() + "\n";
    for (int i = 0; i < item->childCount(); ++i) out += TreeText(item->child(i), depth + 1);
    return out;
}

class ChannelTree : public DialogOnScreen {
  protected:
    void SetUp() override { Open("", DefaultBenchMaps()); }
    // The channel items of the board-0 TIRM4 are the first "[n] Канал TIRM" items.
    QTreeWidgetItem* Tirm4Channel(int n) const { return Item(kTirm4)->child(n); }
    QRect TextArea(QTreeWidgetItem* item) const {
        QRect row = Tree().RowRect(item);
        row.setLeft(Tree().CheckBoxRect(item).right() + 1);
        row.setRight(Tree().StatusStripRect(item).left() - 1);
        return row;
    }
};

TEST_F(ChannelTree, ShowsTheDefaultBenchExpandedWithBoldBoardsAndMezzanines) {
    EXPECT_EQ(TreeText(Tree().invisibleRootItem()),
              "[0] Плата Шеран-5\n"
              "  [1] Мезонин TIRM4\n"
              "    [0] Канал TIRM\n    [1] Канал TIRM\n    [2] Канал TIRM\n    [3] Канал TIRM\n"
              "  [2] Мезонин TIRM8\n"
              "    [0] Канал TIRM\n    [1] Канал TIRM\n    [2] Канал TIRM\n    [3] Канал TIRM\n"
              "    [4] Канал TIRM\n    [5] Канал TIRM\n    [6] Канал TIRM\n    [7] Канал TIRM\n"
              "[1] Плата Тисна-1\n"
              "  [1] Мезонин TIRM4\n"
              "    [0] Канал TIRM\n    [1] Канал TIRM\n    [2] Канал TIRM\n    [3] Канал TIRM\n");
    for (const char* text : {kBoard0, kTirm4, kTirm8}) {
        EXPECT_TRUE(Item(text)->font(0).bold()) << text;
        EXPECT_TRUE(Item(text)->isExpanded()) << text;
    }
    EXPECT_FALSE(Tirm4Channel(0)->font(0).bold());
    EXPECT_EQ(Tree().currentItem(), Item(kBoard0)) << "board 0 is selected";
    // Each board reads its channels 70 ms apart on the window's timers.
    QDeadlineTimer deadline(10000);
    while (recorder.TirmCommands(TIRM_CMD_READ_MEZROM).size() < 16 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(recorder.TirmCommands(TIRM_CMD_READ_MEZROM).size(), 16u);
    // Every channel row is on the screen with its text left of the status strip.
    for (int i = 0; i < 4; ++i) {
        QTreeWidgetItem* channel = Tirm4Channel(i);
        QRect text = TextArea(channel);
        EXPECT_LE(text.left() + channel->treeWidget()->fontMetrics().horizontalAdvance(channel->text(0)),
                  Tree().StatusStripRect(channel).left());
        EXPECT_TRUE(Tree().viewport()->rect().contains(Tree().RowRect(channel).topLeft()));
    }
}

TEST_F(ChannelTree, TheStatusStripStartsAtTwoHundredPixelsOnWhiteInTheStatesColour) {
    for (QTreeWidgetItem* item : {Tirm4Channel(0), Item(kTirm8)->child(7)}) {
        QRect strip = Tree().StatusStripRect(item);
        EXPECT_EQ(strip.left(), Tree().RowRect(item).left() + 200);
        EXPECT_EQ(strip.right(), Tree().viewport()->width() - 1);
        EXPECT_EQ(strip.height(), Tree().RowRect(item).height());
    }
    // Selected, the row is highlighted, but the strip stays white with the grey "Запрос ПЗУ...".
    Tree().setFocus();
    Tree().setCurrentItem(Tirm4Channel(1));
    QImage image = TreeImage();
    QRect strip = Tree().StatusStripRect(Tirm4Channel(1));
    EXPECT_TRUE(HasColour(image, strip, kGrey, 8));
    EXPECT_EQ(image.pixelColor(strip.right() - 2, strip.top() + 1), QColor(Qt::white));
    EXPECT_FALSE(HasColour(image, Tree().StatusStripRect(Item(kTirm4)), kGrey, 8))
        << "no strip on a mezzanine";
}

TEST_F(ChannelTree, AClickOnTheBoxRunsTheModelsCheckLogicAndOneOnTheLabelChangesNothing) {
    std::string before = RecordChecks();
    ASSERT_EQ(before, std::string(21, '0'));
    ClickLabel("[1] Плата Тисна-1");
    EXPECT_EQ(RecordChecks(), before);
    EXPECT_FALSE(Checked("[1] Плата Тисна-1"));
    EXPECT_EQ(Tree().currentItem(), Item("[1] Плата Тисна-1")) << "a label click selects";

    QTreeWidgetItem* channel = Tirm4Channel(2);
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier,
                      Tree().CheckBoxRect(channel).center());
    EXPECT_EQ(channel->checkState(0), Qt::Checked);
    EXPECT_EQ(CTIRMDlg::GetItemRecord(tirm_ui::ChannelTreeWidget::NodeOf(channel))->check, CHECK_ALL);
    // Partly checked parents show a checked box with the partial tick, in the partial colour.
    EXPECT_TRUE(Checked(kTirm4));
    EXPECT_EQ(Item(kTirm4)->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(Item(kBoard0)->checkState(0), Qt::PartiallyChecked);
    const QImage partialBox = TreeImage().copy(Tree().CheckBoxRect(Item(kTirm4)));
    EXPECT_TRUE(HasColour(partialBox, partialBox.rect(), kPartial, 4)) << "a square in the partial colour";
    EXPECT_EQ(CTIRMDlg::GetItemRecord(Node(kTirm4))->check, CHECK_PARTIAL);
    EXPECT_EQ(CTIRMDlg::GetItemRecord(Node(kBoard0))->check, CHECK_PARTIAL);
    EXPECT_EQ(Tree().currentItem(), Item("[1] Плата Тисна-1")) << "a box click does not select";
    QImage image = TreeImage();
    EXPECT_TRUE(HasColour(image, TextArea(channel), kBlue));
    EXPECT_TRUE(HasColour(image, TextArea(Item(kTirm4)), kPartial, 16));
    EXPECT_FALSE(HasColour(image, TextArea(Item(kTirm4)), kBlue));
    EXPECT_TRUE(HasColour(image, TextArea(Item(kTirm8)), kBlack));

    // The partly checked mezzanine's box checks all its channels; again, none.
    ClickCheckBox(kTirm4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Tirm4Channel(i)->checkState(0), Qt::Checked) << i;
    EXPECT_EQ(CTIRMDlg::GetItemRecord(Node(kTirm4))->check, CHECK_ALL);
    EXPECT_EQ(Item(kTirm4)->checkState(0), Qt::Checked);
    EXPECT_NE(TreeImage().copy(Tree().CheckBoxRect(Item(kTirm4))), partialBox) << "the partial tick looks apart";
    ClickCheckBox(kTirm4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Tirm4Channel(i)->checkState(0), Qt::Unchecked) << i;
    EXPECT_EQ(RecordChecks(), before);
}

TEST_F(ChannelTree, ADoubleClickOnABoxIsTwoClicks) {
    QPoint box = Tree().CheckBoxRect(Tirm4Channel(0)).center();
    QTest::mouseDClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_EQ(Tirm4Channel(0)->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(Item(kTirm4)->isExpanded());
}

TEST_F(ChannelTree, ArrowsMoveTheSelectionAndSpaceTogglesItsBox) {
    Tree().setFocus();
    ASSERT_EQ(Tree().currentItem(), Item(kBoard0));
    QTest::keyClick(&Tree(), Qt::Key_Down);
    EXPECT_EQ(Tree().currentItem(), Item(kTirm4));
    QTest::keyClick(&Tree(), Qt::Key_Down);
    EXPECT_EQ(Tree().currentItem(), Tirm4Channel(0));
    QTest::keyClick(&Tree(), Qt::Key_Space);
    EXPECT_EQ(Tirm4Channel(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(CTIRMDlg::GetItemRecord(Node(kTirm4))->check, CHECK_PARTIAL);
    QTest::keyClick(&Tree(), Qt::Key_Up);
    QTest::keyClick(&Tree(), Qt::Key_Space);  // the partly checked mezzanine: all of it
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Tirm4Channel(i)->checkState(0), Qt::Checked) << i;
    QTest::keyClick(&Tree(), Qt::Key_Space);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Tirm4Channel(i)->checkState(0), Qt::Unchecked) << i;
    EXPECT_EQ(Tree().currentItem(), Item(kTirm4));
}

// RedrawItem paints the item's row before it returns, and only that row, when the row would
// show something new; a row that changed a moment ago waits for its turn.
TEST_F(ChannelTree, RedrawPaintsJustThatRowAtOnceWhenItsLookChanged) {
    struct PaintSpy : QObject {
        QRegion painted;
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints, painted += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } spy;
    // Long after the building of the tree changed the rows.
    uint64_t nowMs = 1u << 30;
    Tree().SetMilliseconds([&nowMs] { return nowMs; });
    QCoreApplication::processEvents();
    Tree().viewport()->installEventFilter(&spy);
    QTreeWidgetItem* channel = Item(kTirm8)->child(3);
    TreeNode* node = tirm_ui::ChannelTreeWidget::NodeOf(channel);
    window->RedrawItem(node);  // nothing new to show
    EXPECT_EQ(spy.paints, 0);
    ChannelRecord* record = CTIRMDlg::GetChannelRecord(node);
    record->state = CS_FAILED;
    record->failureText = "first";
    window->RedrawItem(node);
    EXPECT_EQ(spy.paints, 1);
    EXPECT_EQ(spy.painted, QRegion(Tree().RowRect(channel)));
    record->failureText = "second";
    nowMs += tirm_ui::RepaintThrottle::kMinIntervalMs - 1;
    window->RedrawItem(node);  // repainted a moment ago: it waits for its turn
    EXPECT_EQ(spy.paints, 1);
    EXPECT_TRUE(Tree().RepaintsWaiting());
    nowMs += 1;
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Tree().RepaintsWaiting(); }, 5000));
    QCoreApplication::processEvents();
    Tree().viewport()->removeEventFilter(&spy);
    EXPECT_EQ(spy.paints, 2);
    Tree().SetMilliseconds([] { return uint64_t{1} << 31; });  // nowMs goes with the test
}

}  // namespace
}  // namespace ext_ui_test
