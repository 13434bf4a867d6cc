#pragma once
// Posts work to the dialog thread from any thread (the role of PostMessage to the dialog
// window). The dialog thread then calls the matching CTIRMDlg handler.

enum class DialogEvent {
    BoardMessages,         // WM_BOARDMESSAGES: CTIRMDlg::OnBoardMessages
    ExchangeErrorMessage,  // the resource-map request was refused: CTIRMDlg::ShowExchangeError
};

class DialogPoster {
  public:
    virtual ~DialogPoster() = default;
    // Thread-safe and never blocks; events posted from one thread arrive in order.
    virtual void Post(DialogEvent event) = 0;
};
