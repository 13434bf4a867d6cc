#pragma once
// How the dialog's controls follow its window from the template's size up: the tree grows with
// the window, the right column (everything that starts at or right of the tree's right edge:
// the oscillogram boxes, the reference values, the buttons) keeps its distance to the right
// edge, and the step line there also takes the height gained. Both views place their controls
// by it.
#include <algorithm>

enum class ResizeRole { Fixed, Grow, RightColumn, RightColumnStretch };

// A control's place in the dialog's client area: its left and top edge and its size.
struct ControlPlace {
    int left = 0, top = 0, width = 0, height = 0;
};

// The role of a control whose left edge is at left, the tree's right edge (exclusive) at
// rightColumnX.
inline ResizeRole ResizeRoleOf(bool isGrowing, bool isStretching, int left, int rightColumnX) {
    if (isGrowing) return ResizeRole::Grow;
    if (isStretching) return ResizeRole::RightColumnStretch;
    return left >= rightColumnX ? ResizeRole::RightColumn : ResizeRole::Fixed;
}

// The place at the template's size moved for a client area grown by width and height (a
// smaller one counts as the template's size).
inline ControlPlace Resized(ControlPlace place, ResizeRole role, int grownWidth, int grownHeight) {
    const int dx = std::max(0, grownWidth), dy = std::max(0, grownHeight);
    switch (role) {
        case ResizeRole::Fixed:
            break;
        case ResizeRole::Grow:
            place.width += dx;
            place.height += dy;
            break;
        case ResizeRole::RightColumn:
            place.left += dx;
            break;
        case ResizeRole::RightColumnStretch:
            place.left += dx;
            place.height += dy;
            break;
    }
    return place;
}
