#include "dialog_resize.h"

#include <QWidget>

namespace tirm_ui {

void DialogResize::Capture(QWidget* dialog, QWidget* growing, QWidget* stretching) {
    templateSize_ = dialog->size();
    rightColumnX_ = growing->geometry().right();
    places_.clear();
    for (QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow()) continue;  // message boxes and menus have their own places
        const QRect rect = child->geometry();
        places_.push_back(Place{child, rect, RoleOf(child, rect, growing, stretching)});
    }
}

DialogResize::Role DialogResize::RoleOf(const QWidget* widget, const QRect& rect, const QWidget* growing,
                                        const QWidget* stretching) const {
    if (widget == growing) return Role::Grow;
    if (widget == stretching) return Role::RightColumnStretch;
    return rect.left() > rightColumnX_ ? Role::RightColumn : Role::Fixed;
}

void DialogResize::Apply(const QSize& size) const {
    const int dx = std::max(0, size.width() - templateSize_.width());
    const int dy = std::max(0, size.height() - templateSize_.height());
    for (const Place& place : places_) {
        QRect rect = place.rect;
        switch (place.role) {
            case Role::Fixed:
                break;
            case Role::Grow:
                rect.setSize(rect.size() + QSize(dx, dy));
                break;
            case Role::RightColumn:
                rect.translate(dx, 0);
                break;
            case Role::RightColumnStretch:
                rect.translate(dx, 0);
                rect.setHeight(rect.height() + dy);
                break;
        }
        place.widget->setGeometry(rect);
    }
}

}  // namespace tirm_ui
