#pragma once
// The tree's context menu, opened by a right click on the tree or by the context-menu key: the
// erase of the checked channels' calibration, the same command as Ctrl+Shift+D (it asks the same
// question first).
#include "win32_headers.h"

namespace tirm_win32 {

inline constexpr wchar_t kEraseMenuText[] = L"Стереть калибровку выбранных каналов...\tCtrl+Shift+D";

// Shows the menu for WM_CONTEXTMENU's position (screen coordinates, or -1 from the keyboard:
// then below the selected row) and waits until it closes; the messages of the thread go on
// being dispatched meanwhile. True when the erase was chosen.
bool RunTreeMenu(HWND tree, LPARAM position);

}  // namespace tirm_win32
