#pragma once
// Dialog template 2000: the calibration dialog's caption, size and controls, positions and sizes
// in dialog units, and their conversion to pixels. The units are those of the template's font
// (MS Shell Dlg 8 pt at 96 DPI): a horizontal unit is 1.5 px, a vertical one 1.625 px. Qt scales
// these logical pixels by the screen's device-pixel ratio.
#include <cstddef>
#include <span>

namespace tirm_ui {

enum class ControlKind { Label, Tree, GroupBox, CheckBox, Edit, PushButton };

struct DialogUnits {
    int x, y, width, height;
};

struct PixelRect {
    int x, y, width, height;
    bool operator==(const PixelRect&) const = default;
};

struct ControlTemplate {
    int id;  // -1 for the static texts without an id
    ControlKind kind;
    const char* text;  // UTF-8
    DialogUnits place;
    bool visible;
    bool enabled;
};

constexpr int kNoControlId = -1;
constexpr const char* kDialogCaption = "Калибровка TIRM 1.0.11.1190";
constexpr DialogUnits kDialogSize{0, 0, 552, 298};

// Every control of the template, in tab order.
std::span<const ControlTemplate> DialogControls();
// The template entry of an id, or null.
const ControlTemplate* FindControl(int id);

// Rounds each edge to the nearest pixel, as the native conversion does, so neighbouring
// controls keep their gaps.
PixelRect ToPixels(const DialogUnits& units);

}  // namespace tirm_ui
