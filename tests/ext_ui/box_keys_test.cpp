// A message box takes as its answer only a key pressed while it is open. A box that closes on a
// key's press takes the key's release with it (the release reaches a window that is gone): the
// next press of the key answers the next box. A key that goes on repeating is still held from
// before the next box; neither its repeats nor the key itself answer that box until it has been
// released and pressed again. Keys come with the time stamps a window system gives them: a
// held key repeats as a release and a press of one time stamp, marked as a repeat only when Qt
// read both at once.
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

#include "dialog_on_screen.h"

namespace ext_ui_test {
namespace {

struct Key {
    QEvent::Type type;
    Qt::Key key;
    unsigned long time;  // 0: a platform without time stamps
    bool flaggedRepeat = false;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

Key Press(Qt::Key key, unsigned long time, bool repeat = false, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    return {QEvent::KeyPress, key, time, repeat, mods};
}
Key Up(Qt::Key key, unsigned long time, bool repeat = false) {
    return {QEvent::KeyRelease, key, time, repeat};
}
// The repeat of a held key: a release and a press of one time stamp.
std::vector<Key> Repeat(Qt::Key key, unsigned long time, bool flagged,
                        Qt::KeyboardModifiers mods = Qt::NoModifier) {
    return {{QEvent::KeyRelease, key, time, flagged, mods}, {QEvent::KeyPress, key, time, flagged, mods}};
}
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// As a window system delivers it: to the window, which hands it to its focus widget.
void Send(QWidget& window, const Key& k) {
    QKeyEvent event(k.type, k.key, k.modifiers, QString(), k.flaggedRepeat);
    event.setTimestamp(k.time);
    QCoreApplication::sendEvent(window.windowHandle(), &event);
}

struct Case {
    const char* name;
    std::vector<Key> earlier;  // to the earlier box; its default button is clicked if it stays open
    MessageButtons buttons;    // of the next box
    std::vector<Key> noise;    // to the next box: none may answer it
    std::vector<Key> answer;   // to the next box: its answer
    MessageAnswer expected;
};

class BoxKeys : public DialogOnScreen {
  protected:
    void SetUp() override { Open(); }

    // Shows two boxes as the procedure does, one after the other; tells whether the second was
    // still open after its noise, and returns its answer.
    MessageAnswer Run(const Case& c, bool& openAfterNoise) {
        int shown = 0;
        openAfterNoise = false;
        AnswerBoxes([&](QMessageBox& box) {
            QPointer<QMessageBox> alive(&box);
            const bool earlier = shown++ == 0;
            // Once the earlier box has closed, its keys go to the dialog.
            for (const Key& k : earlier ? c.earlier : c.noise)
                if (alive)
                    Send(box, k);
                else if (earlier)
                    Send(*window, k);
            if (earlier) {
                if (alive) box.defaultButton()->click();
                return;
            }
            openAfterNoise = alive && box.isVisible();
            for (const Key& k : c.answer)
                if (alive) Send(box, k);
            if (alive) box.done(QMessageBox::Cancel);  // no answer at all: the test goes on
        });
        window->ShowMessage("Подключите синусоиду", "Подключите", MessageIcon::Question, MessageButtons::OkCancel);
        MessageAnswer answer = window->ShowMessage("Следующий", "Подключите ПРЯМОЕ", MessageIcon::Question, c.buttons);
        // The answering key comes up on the dialog: the next case starts with every key up.
        for (const Key& k : c.answer)
            if (k.type == QEvent::KeyPress) Send(*window, Up(k.key, k.time ? k.time + 50 : 0));
        return answer;
    }
};

TEST_F(BoxKeys, OnlyAKeyPressedWhileTheBoxIsOpenAnswersIt) {
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const Case cases[] = {
        {"Return held from the earlier box, Qt marks its repeats", {Press(Qt::Key_Return, 1000)},
         MessageButtons::OkCancel, Repeat(Qt::Key_Return, 1660, true) + Repeat(Qt::Key_Return, 1700, true),
         {Up(Qt::Key_Return, 1720), Press(Qt::Key_Return, 2500)}, MessageAnswer::Ok},
        {"Return held from the earlier box, its repeats read in halves", {Press(Qt::Key_Return, 1000)},
         MessageButtons::OkCancel, Repeat(Qt::Key_Return, 1660, false) + Repeat(Qt::Key_Return, 1700, false),
         {Up(Qt::Key_Return, 1720), Press(Qt::Key_Return, 2500)}, MessageAnswer::Ok},
        {"Escape held over the opening of a prompt, and sent again without its release",
         {Press(Qt::Key_Escape, 1000)}, MessageButtons::OkCancel,
         Repeat(Qt::Key_Escape, 1660, true) + std::vector<Key>{Press(Qt::Key_Escape, 1800)},
         {Up(Qt::Key_Escape, 1900), Press(Qt::Key_Escape, 2500)}, MessageAnswer::Cancel},
        {"Ctrl+Shift+D held into the erase question, Return after them",
         {Press(Qt::Key_Control, 1000), Press(Qt::Key_Shift, 1010, false, Qt::ControlModifier),
          Press(Qt::Key_D, 1020, false, ctrlShift)},
         MessageButtons::YesNo, Repeat(Qt::Key_D, 1680, true, ctrlShift) + Repeat(Qt::Key_D, 1720, false, ctrlShift),
         {Up(Qt::Key_D, 2000), Up(Qt::Key_Shift, 2010), Up(Qt::Key_Control, 2020), Press(Qt::Key_Return, 2500)},
         MessageAnswer::Yes},
        {"Return answering the earlier box, its release gone with the box", {Press(Qt::Key_Return, 1000)},
         MessageButtons::OkCancel, {}, {Press(Qt::Key_Return, 1300)}, MessageAnswer::Ok},
        {"Escape answering the earlier box, its release gone, repeating only later",
         {Press(Qt::Key_Escape, 1000)}, MessageButtons::OkCancel,
         Repeat(Qt::Key_Escape, 1660, false) + std::vector<Key>{Press(Qt::Key_Escape, 1800)},
         {Up(Qt::Key_Escape, 1900), Press(Qt::Key_Escape, 2500)}, MessageAnswer::Cancel},
        {"a key pressed and released before the box is free for it", {Press(Qt::Key_Return, 1000), Up(Qt::Key_Return, 1100)},
         MessageButtons::YesNo, {}, {Press(Qt::Key_Return, 1300)}, MessageAnswer::Yes},
        {"without time stamps", {Press(Qt::Key_Return, 0), Up(Qt::Key_Return, 0)}, MessageButtons::OkCancel, {},
         {Press(Qt::Key_Escape, 0), Up(Qt::Key_Escape, 0)}, MessageAnswer::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seenBoxes.clear();
        bool openAfterNoise = false;
        EXPECT_EQ(Run(c, openAfterNoise), c.expected);
        EXPECT_TRUE(openAfterNoise);
        EXPECT_EQ(seenBoxes.size(), 2u);
    }
}

// Closed by the window's close button, or hidden by anything else: the negative answer.
TEST_F(BoxKeys, ABoxClosedOtherwiseThanByItsButtonsAnswersNegatively) {
    const struct {
        MessageButtons buttons;
        void (*close)(QMessageBox&);
        MessageAnswer expected;
    } cases[] = {
        {MessageButtons::OkCancel, [](QMessageBox& box) { box.close(); }, MessageAnswer::Cancel},
        {MessageButtons::YesNo, [](QMessageBox& box) { box.close(); }, MessageAnswer::No},
        {MessageButtons::OkCancel, [](QMessageBox& box) { box.hide(); }, MessageAnswer::Cancel},
        {MessageButtons::YesNo, [](QMessageBox& box) { box.hide(); }, MessageAnswer::No},
    };
    for (const auto& c : cases) {
        AnswerBoxes([&](QMessageBox& box) { c.close(box); });
        EXPECT_EQ(window->ShowMessage("Текст", "Заголовок", MessageIcon::Question, c.buttons), c.expected);
    }
}

}  // namespace
}  // namespace ext_ui_test
