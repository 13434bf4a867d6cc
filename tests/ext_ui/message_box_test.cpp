// The dialog's message boxes: the erase question of Ctrl+Shift+D answered No and Yes, the keys
// that do not ask, Enter on the default button, and a close that comes while a box is open.
#include <QPushButton>
#include <QTest>

#include "dialog_events.h"
#include "dialog_on_screen.h"

namespace ext_ui_test {
namespace {

constexpr const char* kEraseQuestion =
    "Вы уверены, что хотите СТЕРЕТЬ калибровочные коэффициенты ВСЕХ ВЫБРАННЫХ каналов???\n\n"
    "Будут стёрты коэффициенты каналов: 1";
constexpr const char* kEraseCaption = "СТЕРЕТЬ калибровку выбранных каналов???";
constexpr const char* kChannel = "[0] Канал TIRM";

class EraseKey : public DialogOnScreen {
  protected:
    void SetUp() override {
        Open("", DefaultBenchMaps());
        // The boards read their channels 70 ms apart on the window's timers; once all are read
        // no timer runs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->RunningTimers() == 0; }, 10000));
        ClickCheckBox(kChannel);  // the first channel of board 0
        Tree().setFocus();
    }
    void PressCtrlShiftD() { QTest::keyClick(&Tree(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier); }
    ChannelRecord& Channel() const { return *CTIRMDlg::GetChannelRecord(Node(kChannel)); }
};

TEST_F(EraseKey, AnsweredNoChangesNothing) {
    QString yes, no;
    AnswerBoxes([&](QMessageBox& box) {
        yes = box.button(QMessageBox::Yes)->text();
        no = box.button(QMessageBox::No)->text();
        QTest::mouseClick(box.button(QMessageBox::No), Qt::LeftButton);
    });
    PressCtrlShiftD();
    ASSERT_EQ(seenBoxes.size(), 1u);
    EXPECT_EQ(seenBoxes[0].text, kEraseQuestion);
    EXPECT_EQ(seenBoxes[0].caption, kEraseCaption);
    EXPECT_EQ(seenBoxes[0].icon, QMessageBox::Question);
    EXPECT_EQ(seenBoxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(seenBoxes[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(yes.toStdString(), "Да");
    EXPECT_EQ(no.toStdString(), "Нет");
    EXPECT_EQ(Channel().state, CS_ROM_REQUEST);
    EXPECT_EQ(window->RunningTimers(), 0u);
}

// Enter, pressed by habit, answers No: nothing is erased.
TEST_F(EraseKey, EnterAnswersNo) {
    AnswerBoxes([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
    PressCtrlShiftD();
    ASSERT_EQ(seenBoxes.size(), 1u);
    EXPECT_EQ(Channel().state, CS_ROM_REQUEST);
    EXPECT_EQ(window->RunningTimers(), 0u);
}

// Yes: the checked channel waits for its erased record's write, on a timer of
// its own id that fires once; then the same timer waits for the write's answer, which no
// board gives here.
TEST_F(EraseKey, AnsweredYesErasesTheCheckedChannels) {
    AnswerBoxes([](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton); });
    PressCtrlShiftD();
    ASSERT_EQ(seenBoxes.size(), 1u);
    EXPECT_EQ(Channel().state, CS_ROM_WRITE_PAUSE);
    EXPECT_TRUE(Channel().rom.IsErased());
    EXPECT_EQ(CTIRMDlg::GetChannelRecord(Item("[1] Канал TIRM") ? Node("[1] Канал TIRM") : nullptr)->state,
              CS_ROM_REQUEST)
        << "unchecked channels are left alone";
    EXPECT_EQ(window->RunningTimers(), 1u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Channel().state == CS_ROM_WRITE; }, 5000)) << "the timer fires";
    EXPECT_EQ(window->RunningTimers(), 1u);
}

TEST_F(EraseKey, OtherKeysDoNotAsk) {
    AnswerBoxes([](QMessageBox& box) { box.reject(); });
    QTest::keyClick(&Tree(), Qt::Key_D);
    QTest::keyClick(&Tree(), Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(&Tree(), Qt::Key_D, Qt::ShiftModifier);
    QTest::keyClick(&Tree(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(seenBoxes.empty());
}

// WM_CLOSEDLG while the question is open: the box answers No by itself, then the dialog saves
// its settings and ends, and no later box keeps anyone waiting.
TEST_F(EraseKey, ACloseWhileTheBoxIsOpenAnswersItAndEndsTheDialog) {
    AnswerBoxes([this](QMessageBox&) {
        QCoreApplication::postEvent(window.get(), new QEvent(tirm_ui::kCloseDlgEvent));
    });
    PressCtrlShiftD();
    ASSERT_EQ(seenBoxes.size(), 1u);
    EXPECT_TRUE(window->Ended());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Tree().topLevelItemCount(), 0) << "every item removed";
    EXPECT_TRUE(std::filesystem::exists(directory.file("ExtTIRM.ini")));
    EXPECT_EQ(window->RunningTimers(), 0u);
    EXPECT_EQ(window->ShowMessage("x", "y", MessageIcon::None, MessageButtons::OkCancel),
              MessageAnswer::Cancel);
}

TEST_F(DialogOnScreen, MessageBoxesCarryTheirButtonsAndAnswer) {
    Open();
    struct Case {
        MessageButtons buttons;
        MessageIcon icon;
        Qt::Key key;
        QMessageBox::StandardButtons shown;
        QMessageBox::Icon shownIcon;
        MessageAnswer answer;
    };
    const Case cases[] = {
        {MessageButtons::Ok, MessageIcon::None, Qt::Key_Return, QMessageBox::Ok, QMessageBox::NoIcon,
         MessageAnswer::Ok},
        {MessageButtons::Ok, MessageIcon::Error, Qt::Key_Escape, QMessageBox::Ok, QMessageBox::Critical,
         MessageAnswer::Ok},
        {MessageButtons::OkCancel, MessageIcon::Question, Qt::Key_Return,
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Question, MessageAnswer::Ok},
        {MessageButtons::OkCancel, MessageIcon::Warning, Qt::Key_Escape,
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Warning, MessageAnswer::Cancel},
        {MessageButtons::YesNo, MessageIcon::Information, Qt::Key_Escape, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::Information, MessageAnswer::No},
    };
    for (const Case& c : cases) {
        seenBoxes.clear();
        AnswerBoxes([&](QMessageBox& box) { QTest::keyClick(&box, c.key); });
        EXPECT_EQ(window->ShowMessage("Текст", "Заголовок", c.icon, c.buttons), c.answer);
        ASSERT_EQ(seenBoxes.size(), 1u);
        EXPECT_EQ(seenBoxes[0].text, "Текст");
        EXPECT_EQ(seenBoxes[0].caption, "Заголовок");
        EXPECT_EQ(seenBoxes[0].buttons, c.shown);
        EXPECT_EQ(seenBoxes[0].icon, c.shownIcon);
    }
}

}  // namespace
}  // namespace ext_ui_test
