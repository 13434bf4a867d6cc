/*
 * Turns the model's message requests into modal Qt boxes and maps the button pressed back to the
 * model's answer. Show registers its box in open_ for as long as its nested event loop runs;
 * EndAll empties that list before closing the boxes, and Show takes its missing entry as the sign
 * that it was ended from outside. The observer is one static, shared by all MessageBoxes objects.
 */
#include "message_boxes.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace tirm_ui {

namespace {

MessageBoxes::Observer& TheObserver() {
    static MessageBoxes::Observer observer;
    return observer;
}

QMessageBox::Icon IconOf(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonSet {
    QMessageBox::StandardButtons all;
    QMessageBox::StandardButton positive;  // the default
    QMessageBox::StandardButton negative;  // the escape
};

// With OK alone the positive and negative buttons are the same, so Escape answers Ok there.
ButtonSet ButtonsOf(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::OkCancel:
            return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel};
        case MessageButtons::YesNo:
            return {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No};
        case MessageButtons::Ok:
            break;
    }
    return {QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok};
}

// The buttons carry the words the prompts name ("ОК", "Отмена"), whatever Qt's own language.
void LabelButtons(QMessageBox& box) {
    static const struct {
        QMessageBox::StandardButton button;
        const char* text;
    } kLabels[] = {{QMessageBox::Ok, "ОК"},
                   {QMessageBox::Cancel, "Отмена"},
                   {QMessageBox::Yes, "Да"},
                   {QMessageBox::No, "Нет"}};
    for (const auto& label : kLabels)
        if (QAbstractButton* button = box.button(label.button))
            button->setText(QString::fromUtf8(label.text));
}

MessageAnswer AnswerOf(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Ok:
            return MessageAnswer::Ok;
        case QMessageBox::Yes:
            return MessageAnswer::Yes;
        case QMessageBox::No:
            return MessageAnswer::No;
        default:
            return MessageAnswer::Cancel;
    }
}

}  // namespace

void MessageBoxes::SetObserver(Observer observer) {
    TheObserver() = std::move(observer);
}

MessageAnswer MessageBoxes::Show(const std::string& text, const std::string& caption, MessageIcon icon,
                                 MessageButtons buttons, bool negativeDefault) {
    ButtonSet set = ButtonsOf(buttons);
    QMessageBox box(IconOf(icon), QString::fromStdString(caption), QString::fromStdString(text), set.all,
                    owner_);
    LabelButtons(box);
    box.setDefaultButton(negativeDefault ? set.negative : set.positive);
    box.setEscapeButton(set.negative);
    // The zero timer fires only once exec() runs the event loop. The lambda keeps its own copy of
    // the observer, so replacing the observer meanwhile does not affect this box.
    if (const Observer& observer = TheObserver())
        QTimer::singleShot(0, &box, [&box, observer] { observer(box); });
    // Registered before exec(), so a box opened from inside this loop lands behind it and open_
    // stays ordered innermost last.
    open_.push_back(&box);
    WatchKeys();
    keys_.Guard(&box);
    box.exec();
    keys_.Release(&box);
    // Ended from outside (EndAll), or the window manager closed it: the negative answer.
    auto* clicked = box.clickedButton();
    // Look the box up before erasing it; the other way round every box would seem ended. For
    // example, EndAll closes a Yes/No box with Cancel, a button it lacks, and this check makes the
    // answer No.
    bool ended = std::find(open_.begin(), open_.end(), &box) == open_.end();
    std::erase(open_, &box);
    if (ended || !clicked) return AnswerOf(set.negative);
    return AnswerOf(box.standardButton(clicked));
}

void MessageBoxes::WatchKeys() {
    if (owner_) keys_.Watch(owner_->window()->windowHandle());
}

void MessageBoxes::EndAll() {
    std::vector<QPointer<QMessageBox>> open;
    open.swap(open_);
    // Innermost first, because an outer exec() cannot return before the one nested in it. The
    // QPointer turns null if a box is destroyed meanwhile.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (*it) (*it)->done(QMessageBox::Cancel);
}

}  // namespace tirm_ui
