#include "channel_tree.h"

#include <algorithm>
#include <cstring>

#include "dialog/tirm_dialog.h"
#include "dialog/tree_node.h"
#include "wide_text.h"

namespace tirm_win32 {

namespace {

constexpr UINT kUnchecked = INDEXTOSTATEIMAGEMASK(1);
constexpr UINT kChecked = INDEXTOSTATEIMAGEMASK(2);
constexpr wchar_t kOwnerProperty[] = L"ExtTirmChannelTree";

bool KeyHeld(int virtualKey) {
    return ::GetKeyState(virtualKey) < 0;
}

}  // namespace

void ChannelTree::Attach(HWND tree) {
    tree_ = tree;
    ::SetPropW(tree_, kOwnerProperty, this);
    treeProc_ = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(tree_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ChannelTree::SubclassProc)));
}

void ChannelTree::Detach() {
    if (!tree_) return;
    ::SetWindowLongPtrW(tree_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(treeProc_));
    ::RemovePropW(tree_, kOwnerProperty);
    tree_ = nullptr;
}

HTREEITEM ChannelTree::ItemOf(const TreeNode* node) {
    return node ? static_cast<HTREEITEM>(node->viewItem) : nullptr;
}

TreeNode* ChannelTree::NodeOf(HTREEITEM item) const {
    if (!item || !tree_) return nullptr;
    TVITEMW tv{};
    tv.mask = TVIF_PARAM | TVIF_HANDLE;
    tv.hItem = item;
    if (!::SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) return nullptr;
    return reinterpret_cast<TreeNode*>(tv.lParam);
}

void ChannelTree::InsertItem(TreeNode* node, TreeNode* parent, const std::string& text, bool bold, TreeNode* before) {
    if (!tree_) return;
    std::wstring wide = platform::win32::Widen(text);
    TVINSERTSTRUCTW insert{};
    HTREEITEM parentItem = ItemOf(parent);
    insert.hParent = parentItem ? parentItem : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    if (HTREEITEM next = ItemOf(before)) {
        HTREEITEM previous = TreeView_GetPrevSibling(tree_, next);
        insert.hInsertAfter = previous ? previous : TVI_FIRST;
    }
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
    insert.item.pszText = wide.data();
    insert.item.lParam = reinterpret_cast<LPARAM>(node);
    insert.item.state = kUnchecked | TVIS_EXPANDED | (bold ? TVIS_BOLD : 0u);
    insert.item.stateMask = TVIS_STATEIMAGEMASK | TVIS_EXPANDED | TVIS_BOLD;
    auto item = reinterpret_cast<HTREEITEM>(
        ::SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    node->viewItem = item;
    if (item && parentItem)
        ::SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parentItem));
}

// Nodes below the deleted item that the model has not deleted one by one must not be reached
// through their handles any more.
void ChannelTree::ForgetNodes(HTREEITEM item) {
    for (HTREEITEM child = TreeView_GetChild(tree_, item); child; child = TreeView_GetNextSibling(tree_, child))
        ForgetNodes(child);
    if (TreeNode* node = NodeOf(item)) node->viewItem = nullptr;
}

void ChannelTree::DeleteItem(TreeNode* node) {
    HTREEITEM item = ItemOf(node);
    if (!item || !tree_) return;
    ForgetNodes(item);
    TreeView_DeleteItem(tree_, item);
}

void ChannelTree::SetItemCheck(TreeNode* node, bool checked) {
    if (HTREEITEM item = ItemOf(node); item && tree_)
        TreeView_SetItemState(tree_, item, checked ? kChecked : kUnchecked, TVIS_STATEIMAGEMASK);
}

bool ChannelTree::ItemCheck(const TreeNode* node) const {
    HTREEITEM item = ItemOf(node);
    if (!item || !tree_) return false;
    return (TreeView_GetItemState(tree_, item, TVIS_STATEIMAGEMASK) & TVIS_STATEIMAGEMASK) == kChecked;
}

void ChannelTree::SelectItem(TreeNode* node) {
    if (HTREEITEM item = ItemOf(node); item && tree_) TreeView_SelectItem(tree_, item);
}

RECT ChannelTree::RowRect(HTREEITEM item) const {
    RECT row{};
    // The first field names the item; FALSE asks for the whole row.
    std::memcpy(&row, &item, sizeof item);
    if (!tree_ || !::SendMessageW(tree_, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&row))) return RECT{};
    return row;
}

RECT ChannelTree::StatusStripRect(HTREEITEM item) const {
    RECT strip = RowRect(item);
    if (strip.right > strip.left) strip.left += kStatusStripOffset;
    return strip;
}

void ChannelTree::RedrawItem(TreeNode* node) {
    HTREEITEM item = ItemOf(node);
    if (!item || !tree_) return;
    RECT row = RowRect(item);
    if (row.right <= row.left) return;
    ::InvalidateRect(tree_, &row, FALSE);
    // A channel that streams changes its row at every message: rows are painted at once, but at
    // most every kRepaintGapMs, so that painting never holds up the inbound queue; a row changed
    // in between is painted with the next one, or as soon as the thread is idle.
    DWORD now = ::GetTickCount();
    if (now - lastRepaint_ < kRepaintGapMs) return;
    ::UpdateWindow(tree_);
    lastRepaint_ = ::GetTickCount();
}

LRESULT ChannelTree::OnCustomDraw(NMTVCUSTOMDRAW& draw) const {
    switch (draw.nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT: {
            const auto* node = reinterpret_cast<const TreeNode*>(draw.nmcd.lItemlParam);
            if (node && node->record) draw.clrText = CTIRMDlg::ItemTextColour(*node);
            return CDRF_NOTIFYPOSTPAINT;
        }
        case CDDS_ITEMPOSTPAINT:
            DrawPartialTick(draw);
            DrawStatusStrip(draw);
            return CDRF_DODEFAULT;
        default:
            return CDRF_DODEFAULT;
    }
}

// The tree's boxes have two images, unchecked and checked, which the model's clicks and the space
// bar switch between. A checked box of an item with only some of its channels checked gets a
// filled square over its tick instead, in the partial text colour: the look of a box of three
// states, while its value stays checked.
void ChannelTree::DrawPartialTick(const NMTVCUSTOMDRAW& draw) const {
    const auto* node = reinterpret_cast<const TreeNode*>(draw.nmcd.lItemlParam);
    auto item = reinterpret_cast<HTREEITEM>(draw.nmcd.dwItemSpec);
    if (!node || !CTIRMDlg::ShowsPartialTick(*node) || !ItemCheck(node)) return;
    RECT text{};
    std::memcpy(&text, &item, sizeof item);
    if (!::SendMessageW(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&text))) return;
    int width = 16, height = 16;
    if (HIMAGELIST states = TreeView_GetImageList(tree_, TVSIL_STATE)) ImageList_GetIconSize(states, &width, &height);
    // The box's image stands just left of the text, centred in the row.
    const int centreX = text.left - width / 2 - 1;
    const int centreY = (text.top + text.bottom) / 2;
    const int half = std::max(2, width / 4);
    RECT inside{centreX - half - 1, centreY - half - 1, centreX + half + 2, centreY + half + 2};
    ::FillRect(draw.nmcd.hdc, &inside, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    RECT mark{centreX - half + 1, centreY - half + 1, centreX + half, centreY + half};
    HBRUSH brush = ::CreateSolidBrush(CTIRMDlg::ItemTextColour(*node));
    ::FillRect(draw.nmcd.hdc, &mark, brush);
    ::DeleteObject(brush);
}

void ChannelTree::DrawStatusStrip(const NMTVCUSTOMDRAW& draw) const {
    const auto* node = reinterpret_cast<const TreeNode*>(draw.nmcd.lItemlParam);
    const ChannelRecord* channel = node ? node->Channel() : nullptr;
    if (!channel) return;
    RECT strip = StatusStripRect(reinterpret_cast<HTREEITEM>(draw.nmcd.dwItemSpec));
    if (strip.right <= strip.left) return;
    ChannelStatus status = CTIRMDlg::ChannelStatusOf(*channel);
    HDC dc = draw.nmcd.hdc;
    HBRUSH white = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    ::FillRect(dc, &strip, white);
    // The tree's own font: the one selected now may be an earlier row's bold one.
    HGDIOBJ previousFont = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(tree_, WM_GETFONT, 0, 0)));
    COLORREF previous = ::SetTextColor(dc, status.colour);
    int previousMode = ::SetBkMode(dc, TRANSPARENT);
    std::wstring text = platform::win32::Widen(status.text);
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &strip,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::SetBkMode(dc, previousMode);
    ::SetTextColor(dc, previous);
    ::SelectObject(dc, previousFont);
}

LRESULT CALLBACK ChannelTree::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<ChannelTree*>(::GetPropW(window, kOwnerProperty));
    if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}

LRESULT ChannelTree::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            return OnButtonDown(message, wParam, lParam);
        case WM_KEYDOWN:
            return OnKeyDown(wParam, lParam);
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
            if (IsContextMenuKey(message, wParam)) return OpenContextMenu();
            break;
        case WM_CHAR:
            if (wParam == L' ') return 0;  // the space bar is a click on the box, handled at key-down
            if (wParam == L'\r') return 0;  // Enter is the row's activation (NM_RETURN), no search
            break;
        case WM_GETDLGCODE:
            return OnGetDlgCode(wParam, lParam);
        default:
            break;
    }
    return ::CallWindowProcW(treeProc_, tree_, message, wParam, lParam);
}

// The context-menu key (at its release, as the system takes it) and Shift+F10.
bool ChannelTree::IsContextMenuKey(UINT message, WPARAM key) {
    if (message == WM_KEYUP) return key == VK_APPS;
    return message == WM_SYSKEYDOWN && key == VK_F10 && KeyHeld(VK_SHIFT);
}

// The dialog opens the menu, as for a right click (WM_CONTEXTMENU from the keyboard); the key
// goes no further, so that the system does not open it once more.
LRESULT ChannelTree::OpenContextMenu() {
    ::SendMessageW(::GetParent(tree_), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree_), static_cast<LPARAM>(-1));
    return 0;
}

// A press on a box (a double click is a second click) goes to the model alone: it neither
// selects nor toggles. Elsewhere the tree selects and expands as usual, and the model hears of
// the click on the item.
LRESULT ChannelTree::OnButtonDown(UINT message, WPARAM wParam, LPARAM lParam) {
    TVHITTESTINFO hit{};
    hit.pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    TreeView_HitTest(tree_, &hit);
    if (hit.hItem && (hit.flags & TVHT_ONITEMSTATEICON)) {
        ::SetFocus(tree_);
        if (model_) model_->OnTreeClick(NodeOf(hit.hItem), true);
        return 0;
    }
    if (message == WM_LBUTTONDBLCLK) lastDoubleClick_ = hit.pt;
    HWND tree = tree_;
    LRESULT result = ::CallWindowProcW(treeProc_, tree, message, wParam, lParam);
    if (message == WM_LBUTTONDOWN && hit.hItem && (hit.flags & TVHT_ONITEM) && model_ && tree_ == tree)
        model_->OnTreeClick(NodeOf(hit.hItem), false);
    return result;
}

// Enter in the tree is the tree's (which tells the dialog by NM_RETURN), not the dialog's IDOK.
LRESULT ChannelTree::OnGetDlgCode(WPARAM wParam, LPARAM lParam) {
    LRESULT code = ::CallWindowProcW(treeProc_, tree_, WM_GETDLGCODE, wParam, lParam);
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    if (message && message->message == WM_KEYDOWN && message->wParam == VK_RETURN) code |= DLGC_WANTMESSAGE;
    return code;
}

LRESULT ChannelTree::OnKeyDown(WPARAM wParam, LPARAM lParam) {
    bool ctrl = KeyHeld(VK_CONTROL), shift = KeyHeld(VK_SHIFT), alt = KeyHeld(VK_MENU);
    if (model_) model_->OnTreeKeyDown(static_cast<uint32_t>(wParam), ctrl, shift);
    if (!tree_) return 0;
    if (wParam == VK_SPACE && !ctrl && !alt) {
        if (model_) model_->OnTreeClick(NodeOf(TreeView_GetSelection(tree_)), true);
        return 0;
    }
    return ::CallWindowProcW(treeProc_, tree_, WM_KEYDOWN, wParam, lParam);
}

}  // namespace tirm_win32
