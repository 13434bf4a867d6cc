#pragma once
// The dialog at any size from the template's up: the tree grows with the window, the right
// column (the oscillogram boxes, the reference values, the buttons, the step line) keeps its
// distance to the right edge, and the step line takes the height that the window gains.
#include <QRect>
#include <QSize>
#include <vector>

#include "dialog/resize_rule.h"

class QWidget;

namespace tirm_ui {

class DialogResize {
  public:
    // Remembers the children's places at the template's size; growing and stretching name the
    // widgets that take the width and height gained (the tree), or the height only (the step
    // line).
    void Capture(QWidget* dialog, QWidget* growing, QWidget* stretching);
    // Places the children for the dialog's new size.
    void Apply(const QSize& size) const;

  private:
    struct Place {
        QWidget* widget;
        ControlPlace place;  // at the template's size
        ResizeRole role;
    };

    QSize templateSize_;
    std::vector<Place> places_;
};

}  // namespace tirm_ui
