/*
 * Swaps Qt's process-wide message handler for ToHostLog while one object lives. The constructor
 * keeps the handler it replaced and the destructor installs that one again, so bridges that
 * overlap have to end in reverse order.
 */
#include "qt_log_bridge.h"

#include <QString>

#include "plugin/ext_log.h"

namespace tirm_ui {

namespace {

void ToHostLog(QtMsgType type, const QMessageLogContext&, const QString& message) {
    int level = EXT_LOG_DEBUG;
    switch (type) {
        case QtDebugMsg:
        case QtInfoMsg:
            return;
        case QtWarningMsg:
            level = EXT_LOG_DEBUG;
            break;
        case QtCriticalMsg:
        case QtFatalMsg:
            level = EXT_LOG_ERROR;
            break;
    }
    ExtLogPrintf(level, __LINE__, kDlgCtrlFile, "Qt: %s", message.toUtf8().constData());
}

}  // namespace

QtLogBridge::QtLogBridge() : previous_(qInstallMessageHandler(ToHostLog)) {}

QtLogBridge::~QtLogBridge() {
    qInstallMessageHandler(previous_);
}

}  // namespace tirm_ui
