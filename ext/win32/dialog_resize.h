#pragma once
// The dialog at any size from the template's up: the tree grows with the window, the right
// column (the oscillogram boxes, the reference values, the buttons, the step line) keeps its
// distance to the right edge, and the step line takes the height that the window gains.
// Template 2000 has a fixed frame; the window gets a sizing frame when it is made, around the
// same client area.
#include <vector>

#include "dialog/resize_rule.h"
#include "win32_headers.h"

namespace tirm_win32 {

class DialogResize {
  public:
    // At the template's size, once every child is made: remembers the children's places, growing
    // and stretching naming the one that takes the width and height gained (the tree) and the
    // one that takes the height only (the step line); then gives the window its sizing frame.
    void Capture(HWND dialog, HWND growing, HWND stretching);
    // WM_SIZE: places the children for the new client size.
    void Apply(int clientWidth, int clientHeight) const;
    // WM_GETMINMAXINFO: no smaller than the template's size.
    void LimitTracking(MINMAXINFO& limits) const;

  private:
    struct Place {
        HWND window;
        ControlPlace place;  // in the dialog's client coordinates, at the template's size
        ResizeRole role;
    };
    void MakeSizable();

    HWND dialog_ = nullptr;
    SIZE templateClient_{};
    SIZE minimumWindow_{};  // the whole window at the template's size, frame included
    std::vector<Place> places_;
};

}  // namespace tirm_win32
