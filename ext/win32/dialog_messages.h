#pragma once
// The dialog window's private messages (WM_USER + n), posted with both parameters 0 unless said.
#include "win32_headers.h"

namespace tirm_win32 {

// Save the settings and end the dialog (CTIRMDlg::OnCloseDlg); posted by DESTROY.
constexpr UINT WM_CLOSEDLG = WM_USER + 1;
// Drain the inbound queue (CTIRMDlg::OnBoardMessages); posted after each queued message.
constexpr UINT WM_BOARDMESSAGES = WM_USER + 2;
// The resource-map request was refused: CTIRMDlg::ShowExchangeError.
constexpr UINT WM_EXCHANGEERROR = WM_USER + 3;
// The library is being unloaded with the dialog still open: end the loop, closing nothing.
constexpr UINT WM_ENDSESSION_DLG = WM_USER + 4;
// Open the tree's context menu (lParam: WM_CONTEXTMENU's position), posted by the dialog itself so
// that the menu's loop does not run inside the tree's handling of the click that asked for it.
constexpr UINT WM_TREEMENU = WM_USER + 5;

}  // namespace tirm_win32
