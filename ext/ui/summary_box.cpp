#include "summary_box.h"

#include <QMessageBox>

namespace tirm_ui {

void ShowSummaryBox(QWidget* dialog, const QString& text, const QString& caption) {
    auto* box = new QMessageBox(QMessageBox::Information, caption, text, QMessageBox::Ok, dialog);
    box->setObjectName(QStringLiteral("calibrationSummary"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

}  // namespace tirm_ui
