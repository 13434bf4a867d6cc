/*
 * Holds the dialog's layout as a constant table in dialog units and turns such units into pixels.
 * DialogControls hands out the table, FindControl searches it by id, and ToPixels converts one
 * rectangle. The order of the rows matters as well as their content, since the window creates its
 * widgets in that order.
 */
#include "dialog_template.h"

#include <cmath>

#include "dialog/dialog_view.h"

namespace tirm_ui {

namespace {

using K = ControlKind;

// Tab order follows the template: tree, oscillogram boxes, reference values, buttons.
constexpr ControlTemplate kControls[] = {
    {kNoControlId, K::Label, "Доступные каналы TIRM:", {7, 7, 158, 9}, true, true},
    {IDC_TREE, K::Tree, "", {7, 17, 444, 274}, true, true},
    {kNoControlId, K::GroupBox, " Осциллограммы ", {458, 7, 86, 62}, true, true},
    {IDC_OSC_W0, K::CheckBox, "Провод 0 (W0)", {465, 18, 64, 10}, true, true},
    {IDC_OSC_W1, K::CheckBox, "Провод 1 (W1)", {465, 30, 64, 10}, true, true},
    {IDC_OSC_UW, K::CheckBox, "Разница (UW)", {465, 42, 64, 10}, true, true},
    {IDC_OSC_US, K::CheckBox, "Итоговое (US)", {465, 54, 64, 10}, true, true},
    {IDC_SIN_U_LABEL, K::Label, "Синусоида, В:", {458, 77, 49, 8}, false, true},
    {IDC_SIN_U, K::Edit, "", {513, 74, 32, 14}, false, true},
    {IDC_SIN_HZ_LABEL, K::Label, "Синусоида, Гц:", {458, 97, 53, 8}, false, true},
    {IDC_SIN_HZ, K::Edit, "", {513, 94, 32, 14}, false, true},
    {IDC_DC_U_LABEL, K::Label, "Постоянное, В:", {458, 117, 52, 8}, false, true},
    {IDC_DC_U, K::Edit, "", {513, 114, 32, 14}, false, true},
    {IDC_CALIBRATE, K::PushButton, "Откалибровать", {461, 158, 81, 14}, false, true},
    {IDC_OSCILLOGRAMS, K::PushButton, "Осциллограммы", {461, 176, 81, 14}, true, true},
    {IDC_STOP, K::PushButton, "Остановить", {461, 194, 81, 14}, true, false},
};

// std::lround rounds halves away from zero, so 7 units make 10.5 and then 11 pixels.
int HorizontalPixels(int units) {
    return static_cast<int>(std::lround(units * 1.5));
}
int VerticalPixels(int units) {
    return static_cast<int>(std::lround(units * 1.625));
}

}  // namespace

std::span<const ControlTemplate> DialogControls() {
    return kControls;
}

const ControlTemplate* FindControl(int id) {
    // Several static texts share kNoControlId, so a search for it would return whichever came
    // first; it gets null instead.
    if (id == kNoControlId) return nullptr;
    for (const ControlTemplate& c : DialogControls())
        if (c.id == id) return &c;
    return nullptr;
}

PixelRect ToPixels(const DialogUnits& u) {
    // Width and height are differences of rounded edges, not rounded themselves. At x 461 with
    // width 81 the edges are 691.5, rounded to 692, and 813, so the width is 121, where 81 * 1.5
    // alone would round to 122.
    int left = HorizontalPixels(u.x), right = HorizontalPixels(u.x + u.width);
    int top = VerticalPixels(u.y), bottom = VerticalPixels(u.y + u.height);
    return {left, top, right - left, bottom - top};
}

}  // namespace tirm_ui
