#pragma once
// The reference edits (SinU, SinHz, U) refuse, as the operator types or pastes, any change that
// would leave no positive decimal number in the making (the model's ReferenceTextTypable): the
// edit gets its last text back, with its caret, and the system beeps. Texts the dialog sets (the
// settings' values) stand as they are; the bounds are the model's check on Calibrate.
#include <map>
#include <string>

#include "win32_headers.h"

namespace tirm_win32 {

class ReferenceEdits {
  public:
    // Whether the control is one of the reference edits.
    static bool IsReferenceEdit(int id);
    // The dialog sets the edit's text: it stands whatever it holds.
    void SetText(HWND edit, int id, const std::wstring& text);
    // EN_CHANGE of a reference edit.
    void OnChange(HWND edit, int id);

  private:
    struct Kept {
        std::wstring text;
        DWORD selectionStart = 0, selectionEnd = 0;
    };
    std::map<int, Kept> kept_;
    bool setting_ = false;
};

}  // namespace tirm_win32
