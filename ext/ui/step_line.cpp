/*
 * Makes the step line as a child label of the dialog, its place converted from dialog units to
 * pixels.
 */
#include "step_line.h"

#include "dialog_template.h"

namespace tirm_ui {

DialogUnits StepLinePlace() {
    return DialogUnits{458, 214, 86, 77};
}

QLabel* CreateStepLine(QWidget* dialog) {
    auto* line = new QLabel(dialog);
    line->setObjectName(QStringLiteral("stepLine"));
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text, so that Qt does not take angle brackets for markup.
    line->setTextFormat(Qt::PlainText);
    const PixelRect r = ToPixels(StepLinePlace());
    line->setGeometry(r.x, r.y, r.width, r.height);
    return line;
}

}  // namespace tirm_ui
