/*
 * Keeps a dialog's direct children in order as it is resized: Capture records each rectangle and
 * role at the base size, and Apply computes from those records, not from the current places, so
 * repeated resizes add up no rounding error.
 */
#include "dialog_resize.h"

#include <QWidget>

namespace tirm_ui {

void DialogResize::Capture(QWidget* dialog, QWidget* growing, QWidget* stretching) {
    templateSize_ = dialog->size();
    // Past the tree's last column.
    const int rightColumnX = growing->geometry().right() + 1;
    places_.clear();
    for (QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow()) continue;  // message boxes and menus have their own places
        const QRect rect = child->geometry();
        places_.push_back(Place{child, ControlPlace{rect.left(), rect.top(), rect.width(), rect.height()},
                                ResizeRoleOf(child == growing, child == stretching, rect.left(), rightColumnX)});
    }
}

void DialogResize::Apply(const QSize& size) const {
    // The list is empty until Capture has run, so an earlier resize moves nothing.
    for (const Place& place : places_) {
        const ControlPlace at = Resized(place.place, place.role, size.width() - templateSize_.width(),
                                        size.height() - templateSize_.height());
        place.widget->setGeometry(at.left, at.top, at.width, at.height);
    }
}

}  // namespace tirm_ui
