#pragma once
// DialogPoster on Qt: posts the dialog's events to its window from any thread. Detach() stops
// it before the window goes; posts after that are dropped.
#include <mutex>

#include "dialog/dialog_poster.h"

class QEvent;
class QObject;

namespace tirm_ui {

// Posts an event to an object of the dialog thread, from any thread. Qt's queue delivers it
// after the post, but orders the two with locks of its own that the ThreadSanitizer cannot see
// (Qt is not built with it). This lock, held across every post and taken by the receiver before
// it reads an event (OrderAfterPosts), shows it the same order.
void PostInOrder(QObject* target, QEvent* event);
void OrderAfterPosts();

class QtDialogPoster : public DialogPoster {
  public:
    void Attach(QObject* target);
    void Detach() { Attach(nullptr); }
    void Post(DialogEvent event) override;
    // A single-shot timer of the target's thread, which sends the event to it directly.
    void PostAfter(DialogEvent event, uint32_t milliseconds) override;

  private:
    std::mutex mutex_;
    QObject* target_ = nullptr;
};

}  // namespace tirm_ui
