#include "summary_box.h"

#include <QMessageBox>

namespace tirm_ui {
namespace {

const QString kObjectName = QStringLiteral("calibrationSummary");

}  // namespace

void ShowSummaryBox(QWidget* dialog, const QString& text, const QString& caption) {
    // One summary at a time: the box of an earlier calibration goes when the next one ends.
    for (QMessageBox* earlier : dialog->findChildren<QMessageBox*>(kObjectName, Qt::FindDirectChildrenOnly))
        delete earlier;
    auto* box = new QMessageBox(QMessageBox::Information, caption, text, QMessageBox::Ok, dialog);
    box->setObjectName(kObjectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

}  // namespace tirm_ui
