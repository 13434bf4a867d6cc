#pragma once
// The step line: a word-wrapped static text in the free area of the right column, below the
// buttons, where the model shows the running calibration's step and its end (DialogView::
// ShowStepLine).
#include <QLabel>

#include "dialog_template.h"

namespace tirm_ui {

// The line's place in dialog units: the right column's width, from below Stop to the bottom.
DialogUnits StepLinePlace();

QLabel* CreateStepLine(QWidget* dialog);

}  // namespace tirm_ui
