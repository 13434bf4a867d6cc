#pragma once
// The model's 0x00BBGGRR colours as Qt colours.
#include <QColor>

#include "dialog/dialog_view.h"

namespace tirm_ui {

inline QColor ToQColor(Colour c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

}  // namespace tirm_ui
