#include "qt_dialog_poster.h"

#include <QCoreApplication>

#include "dialog_events.h"

namespace tirm_ui {

void QtDialogPoster::Attach(QObject* target) {
    std::lock_guard lock(mutex_);
    target_ = target;
}

void QtDialogPoster::Post(DialogEvent event) {
    QEvent::Type type = event == DialogEvent::BoardMessages ? kBoardMessagesEvent : kExchangeErrorEvent;
    std::lock_guard lock(mutex_);
    if (target_) QCoreApplication::postEvent(target_, new QEvent(type));
}

}  // namespace tirm_ui
