#pragma once
// The dialog's modal message boxes. Enter answers with the default button (OK, or Yes), Escape
// with the negative one (Cancel, No; OK when it is the only button). A box answers only what
// the operator does to it while it is open: a key already down when it opened, and the repeats
// of a held key, are ignored (BoxKeyFilter); a box closed in any other way than by one of its
// buttons answers with its negative button, and so do boxes still open when the dialog has to
// close.
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "box_key_filter.h"
#include "dialog/dialog_view.h"

class QMessageBox;
class QWidget;

namespace tirm_ui {

class MessageBoxes {
  public:
    explicit MessageBoxes(QWidget* owner) : owner_(owner) {}

    // Shows the box and waits for the answer, running the event loop meanwhile. With
    // negativeDefault the negative button is also the default one.
    MessageAnswer Show(const std::string& text, const std::string& caption, MessageIcon icon,
                       MessageButtons buttons, bool negativeDefault = false);
    // Answers every open box with its negative button.
    void EndAll();
    bool AnyOpen() const { return !open_.empty(); }
    // Follows the keys of the owner's window from now on (once it has one), so that a key held
    // down there when a box opens is known.
    void WatchKeys();

    // Tests: called with every box once it is shown, from inside its event loop.
    using Observer = std::function<void(QMessageBox& box)>;
    static void SetObserver(Observer observer);

  private:
    QWidget* owner_;
    BoxKeyFilter keys_;
    std::vector<QPointer<QMessageBox>> open_;  // innermost last
};

}  // namespace tirm_ui
