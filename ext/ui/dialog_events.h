#pragma once
// The dialog's private posted events, the counterparts of its window messages (WM_USER + n).
#include <QEvent>

namespace tirm_ui {

// WM_CLOSEDLG: save the settings and end the dialog (CTIRMDlg::OnCloseDlg).
constexpr QEvent::Type kCloseDlgEvent = static_cast<QEvent::Type>(QEvent::User + 1);
// WM_BOARDMESSAGES: drain the inbound queue (CTIRMDlg::OnBoardMessages).
constexpr QEvent::Type kBoardMessagesEvent = static_cast<QEvent::Type>(QEvent::User + 2);
// The resource-map request was refused: CTIRMDlg::ShowExchangeError.
constexpr QEvent::Type kExchangeErrorEvent = static_cast<QEvent::Type>(QEvent::User + 3);
// The library is being unloaded with the dialog still open: end the loop, closing nothing.
constexpr QEvent::Type kEndSessionEvent = static_cast<QEvent::Type>(QEvent::User + 4);

}  // namespace tirm_ui
