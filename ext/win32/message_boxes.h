#pragma once
// The dialog's modal message boxes (MessageBoxW, owned by the dialog window). The buttons carry
// the words the prompts name (ОК, Отмена, Да, Нет) whatever the system's language; the first
// button (OK, Yes) is the default. A box answers with what the operator pressed on that very
// box: OK or Yes only when that button was pressed, the negative answer (Cancel, No) for
// anything else, among them a box ended from outside (EndAll) because the dialog must close.
// Only a key pressed while the box is open answers it: keys queued before it, keys already down
// when it opened and the repeats of a held key are dropped.
#include <string>
#include <vector>

#include "dialog/dialog_view.h"
#include "win32_headers.h"

namespace tirm_win32 {

class MessageBoxes {
  public:
    explicit MessageBoxes(HWND owner = nullptr) : owner_(owner) {}
    void SetOwner(HWND owner) { owner_ = owner; }

    // Shows the box and waits for the answer; the thread's messages go on being dispatched.
    // With negativeDefault the second button (Cancel, No) is the default.
    MessageAnswer Show(const std::string& text, const std::string& caption, MessageIcon icon,
                       MessageButtons buttons, bool negativeDefault = false);
    // Answers every open box with its negative button, the innermost first.
    void EndAll();
    bool AnyOpen() const { return !open_.empty(); }

    struct OpenBox {
        HWND window = nullptr;  // known once the box has initialised itself
        MessageButtons buttons = MessageButtons::Ok;
        bool ended = false;  // by EndAll
    };

  private:
    static LRESULT CALLBACK OnWindowMessage(int code, WPARAM wParam, LPARAM lParam);
    static bool IsBoxOf(HWND window, HWND owner);
    static void PostEnd(const OpenBox& box);

    HWND owner_;
    std::vector<OpenBox*> open_;  // innermost last
};

}  // namespace tirm_win32
