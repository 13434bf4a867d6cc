#pragma once
// Keeps a key that was already down when a message box opened from answering that box. The
// answer of a box is the key press of the operator who reads it: a key held from before the box
// showed (its press meant for an earlier box or for the dialog) and the repeats that the system
// makes of a held key are swallowed until the key has been released and pressed anew. A key
// whose release never came (the window it was meant for had gone) thus answers no later box.
//
// A held key repeats as a release and a press with the same time stamp. Qt marks the pair as a
// repeat only when both have been read together, so the filter also takes a press as a repeat
// when it bears the time of the key's last release.
//
// A box that closes on a key's press takes the key's release with it: the release reaches the
// window system while the box's window still has the focus, and by the time it is read the
// window is gone, so no window of the dialog ever sees it. Such a key counts as released when
// its box closes. Should it still be held, its repeats say so, and from then on it counts as
// held from before every open box.
//
// The filter sits on the windows of the dialog and of its open boxes, where every key event
// arrives before it goes on to a widget (and where none of the events posted from other threads
// go). It keeps the state of the keys and, for each open box, the keys that were down when it
// opened.
#include <QEvent>
#include <QObject>
#include <QWindow>
#include <map>
#include <set>

class QKeyEvent;
class QWidget;

namespace tirm_ui {

class BoxKeyFilter : public QObject {
  public:
    // Follows the keys that reach the window (the dialog's own).
    void Watch(QWindow* window);
    // From now on the box takes only keys pressed anew; call it before the box is shown.
    void Guard(QWidget* box);
    void Release(QWidget* box);

  protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

  private:
    struct KeyState {
        bool down = false;
        unsigned long releasedAt = 0;  // the time stamp of the last release; 0: none known
        QObject* pressedOn = nullptr;  // the window that took its last press
    };
    bool IsRepeat(const QKeyEvent& key) const;
    void Track(const QKeyEvent& key, QObject* window);
    void NoteHeld(int key);

    std::set<QObject*> watched_;
    std::map<int, KeyState> keys_;              // every key seen
    std::map<QObject*, std::set<int>> heldAt_;  // box's window -> keys down at its opening, not released since
};

}  // namespace tirm_ui
