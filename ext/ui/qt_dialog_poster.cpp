#include "qt_dialog_poster.h"

#include <QCoreApplication>
#include <QTimer>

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

namespace {

QEvent::Type TypeOf(DialogEvent event) {
    return event == DialogEvent::BoardMessages ? kBoardMessagesEvent : kExchangeErrorEvent;
}

}  // namespace

void QtDialogPoster::Post(DialogEvent event) {
    std::lock_guard lock(mutex_);
    if (target_) PostInOrder(target_, new QEvent(TypeOf(event)));
}

// The timer belongs to the target: it goes with it, and it fires on the dialog thread, which
// then handles the event at once instead of queueing it behind itself.
void QtDialogPoster::PostAfter(DialogEvent event, uint32_t milliseconds) {
    QObject* target = nullptr;
    {
        std::lock_guard lock(mutex_);
        target = target_;
    }
    if (!target) return;
    const QEvent::Type type = TypeOf(event);
    QTimer::singleShot(static_cast<int>(milliseconds), Qt::PreciseTimer, target, [this, target, type] {
        {
            std::lock_guard lock(mutex_);
            if (target_ != target) return;  // detached meanwhile
        }
        QEvent due(type);
        QCoreApplication::sendEvent(target, &due);
    });
}

}  // namespace tirm_ui
