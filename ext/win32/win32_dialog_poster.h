#pragma once
// DialogPoster on Windows: posts the dialog's messages to its window from any thread. Posts
// before Attach or after Detach are dropped.
#include <mutex>

#include "dialog/dialog_poster.h"
#include "win32_headers.h"

namespace tirm_win32 {

class Win32DialogPoster : public DialogPoster {
  public:
    void Attach(HWND window);
    void Detach() { Attach(nullptr); }
    void Post(DialogEvent event) override;
    // A timer of the window (on the dialog thread) that hands the message to the window
    // directly when it fires.
    void PostAfter(DialogEvent event, uint32_t milliseconds) override;
    // Any message to the attached window; false when none is attached or the post failed.
    bool PostMessageToWindow(UINT message);

  private:
    std::mutex mutex_;
    HWND window_ = nullptr;
};

}  // namespace tirm_win32
