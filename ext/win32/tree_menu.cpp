#include "tree_menu.h"

#include "template_ids.h"

namespace tirm_win32 {

namespace {

// From the keyboard: the left end of the selected row's text, just below it; the tree's corner
// when nothing is selected or the row is scrolled away.
POINT KeyboardPoint(HWND tree) {
    POINT point{0, 0};
    RECT text{}, client{};
    ::GetClientRect(tree, &client);
    if (HTREEITEM item = TreeView_GetSelection(tree); item && TreeView_GetItemRect(tree, item, &text, TRUE)) {
        RECT inside{};
        if (::IntersectRect(&inside, &text, &client)) point = {text.left, text.bottom};
    }
    ::ClientToScreen(tree, &point);
    return point;
}

}  // namespace

bool RunTreeMenu(HWND tree, LPARAM position) {
    HMENU menu = ::CreatePopupMenu();
    if (!menu) return false;
    ::AppendMenuW(menu, MF_STRING | MF_ENABLED, IDM_TREE_ERASE_ID, kEraseMenuText);
    POINT point{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
    if (position == -1) point = KeyboardPoint(tree);
    UINT chosen = static_cast<UINT>(::TrackPopupMenu(
        menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, point.x, point.y, 0,
        ::GetParent(tree), nullptr));
    ::DestroyMenu(menu);
    return chosen == IDM_TREE_ERASE_ID;
}

}  // namespace tirm_win32
