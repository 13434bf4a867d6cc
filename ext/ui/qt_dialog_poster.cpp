/*
 * Hands events from any thread to the attached window through Qt's event queue.
 */
#include "qt_dialog_poster.h"

#include <QCoreApplication>

#include "dialog_events.h"

namespace tirm_ui {

namespace {

std::mutex g_postOrder;

}  // namespace

void PostInOrder(QObject* target, QEvent* event) {
    std::lock_guard order(g_postOrder);
    QCoreApplication::postEvent(target, event);
}

void OrderAfterPosts() {
    std::lock_guard order(g_postOrder);
}

void QtDialogPoster::Attach(QObject* target) {
    std::lock_guard lock(mutex_);
    target_ = target;
}

void QtDialogPoster::Post(DialogEvent event) {
    QEvent::Type type = event == DialogEvent::BoardMessages ? kBoardMessagesEvent : kExchangeErrorEvent;
    // Held across the whole post: Attach(nullptr) waits for a running post to finish, and later
    // ones find target_ null.
    std::lock_guard lock(mutex_);
    if (target_) PostInOrder(target_, new QEvent(type));
}

}  // namespace tirm_ui
