#pragma once
// The reference edits' validator: a key or a paste that would leave no positive decimal number
// in the making is refused as it is typed (the model's ReferenceTextTypable); the bounds are the
// model's check on Calibrate. Texts the model sets (the settings' values) are not checked here.
#include <QValidator>

namespace tirm_ui {

class ReferenceValidator : public QValidator {
  public:
    explicit ReferenceValidator(QObject* parent) : QValidator(parent) {}
    State validate(QString& input, int& position) const override;
};

}  // namespace tirm_ui
