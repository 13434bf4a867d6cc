#include "qt_main_thread_hold.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

namespace tirm_ui {

namespace {

constexpr const char* kHoldName = "tirm_ui.main_thread_hold";

// Qt's main thread is the one whose event dispatcher QCoreApplication reports.
bool OnQtsMainThread() {
    QAbstractEventDispatcher* own = QAbstractEventDispatcher::instance();
    return own && QCoreApplication::eventDispatcher() == own;
}

}  // namespace

void HoldQtMainThreadData() {
    if (!OnQtsMainThread()) return;
    QThread* thread = QThread::currentThread();
    if (thread->findChild<QObject*>(QString::fromLatin1(kHoldName), Qt::FindDirectChildrenOnly)) return;
    auto* hold = new QObject(thread);  // the thread object owns it; it lives as long as Qt's bookkeeping
    hold->setObjectName(QString::fromLatin1(kHoldName));
}

}  // namespace tirm_ui
