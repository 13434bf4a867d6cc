#pragma once
// DialogPoster on Qt: posts the dialog's events to its window from any thread. Detach() stops
// it before the window goes; posts after that are dropped.
#include <mutex>

#include "dialog_poster.h"

class QObject;

namespace tirm_ui {

class QtDialogPoster : public DialogPoster {
  public:
    void Attach(QObject* target);
    void Detach() { Attach(nullptr); }
    void Post(DialogEvent event) override;

  private:
    std::mutex mutex_;
    QObject* target_ = nullptr;
};

}  // namespace tirm_ui
