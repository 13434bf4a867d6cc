#pragma once
// Posts work to the dialog thread from any thread (the role of PostMessage to the dialog
// window). The dialog thread then calls the matching CTIRMDlg handler.
#include <cstdint>

enum class DialogEvent {
    BoardMessages,         // WM_BOARDMESSAGES: CTIRMDlg::OnBoardMessages
    ExchangeErrorMessage,  // the resource-map request was refused: CTIRMDlg::ShowExchangeError
};

class DialogPoster {
  public:
    virtual ~DialogPoster() = default;
    // Thread-safe and never blocks; events posted from one thread arrive in order.
    virtual void Post(DialogEvent event) = 0;
    // On the dialog thread only: the event again after about that long, from a timer of the
    // dialog thread's own, so that no other thread has to wake it. A poster without such a
    // timer posts at once.
    virtual void PostAfter(DialogEvent event, uint32_t milliseconds) {
        (void)milliseconds;
        Post(event);
    }
};
