/*
 * Maps the model's yes or no to Acceptable or Invalid, never Intermediate.
 */
#include "reference_validator.h"

#include "dialog/dialog_settings.h"

namespace tirm_ui {

QValidator::State ReferenceValidator::validate(QString& input, int&) const {
    return ReferenceTextTypable(input.toStdString()) ? Acceptable : Invalid;
}

}  // namespace tirm_ui
