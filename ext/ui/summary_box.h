#pragma once
// The box that sums up a finished calibration. It is not modal: the dialog goes on working
// while the operator reads it, and it closes with the dialog or when the next summary shows.
#include <QString>

class QWidget;

namespace tirm_ui {

void ShowSummaryBox(QWidget* dialog, const QString& text, const QString& caption);

}  // namespace tirm_ui
