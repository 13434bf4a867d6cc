// The dialog's side of the live signal views: a channel row activated as on Qt, by Enter in the
// tree or by a double-click on the row, opens a window of its own on the channel
// (signal_window.h); the windows close with the dialog (DialogWindow::EndDialog).
#include "common/tirm_message.h"
#include "dialog_window.h"
#include "live_view/signal_view_text.h"
#include "signal_window.h"
#include "dialog/tirm_dialog.h"
#include "dialog/tree_node.h"

namespace tirm_win32 {

// Enter opens a view of the selected row. A double-click opens one of the row under it,
// anywhere along the row; a view that opens keeps the tree from expanding or collapsing the
// row, as it does with the rows of boards and mezzanines. The result is the notification's.
INT_PTR DialogWindow::OnTreeRowActivated(UINT notification) {
    HWND tree = tree_.Window();
    HTREEITEM item = nullptr;
    if (tree && notification == NM_RETURN) item = TreeView_GetSelection(tree);
    if (tree && notification == NM_DBLCLK) {
        TVHITTESTINFO hit{};
        hit.pt = tree_.LastDoubleClick();
        TreeView_HitTest(tree, &hit);
        if (hit.flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT)) item = hit.hItem;
    }
    const bool opened = item && OpenSignalWindow(item);
    ::SetWindowLongPtrW(window_, DWLP_MSGRESULT, opened ? TRUE : FALSE);
    return TRUE;
}

// A new view of the item's channel; false for any other item.
bool DialogWindow::OpenSignalWindow(HTREEITEM item) {
    const TreeNode* node = tree_.NodeOf(item);
    const ChannelRecord* channel = node ? node->Channel() : nullptr;
    if (!model_ || ended_ || !channel) return false;
    const uint32_t board = channel->board, address = TirmChannelAddress(channel->AddressWord());
    const std::string title = SignalViewTitle(board, channel->mezzanine, channel->number);
    if (!model_->OpenSignalView(board, address)) return false;
    // A failed stream command shows a box, in whose loop the dialog may have been closed.
    if (ended_ || !window_) return false;
    SignalWindow* view = SignalWindow::Open(
        window_, title, board, address,
        [this, board, address] {
            return model_ ? model_->SignalViewSnapshot(board, address) : SignalSnapshot{};
        },
        [this, board, address] {
            if (model_) model_->CloseSignalView(board, address);
        },
        [this](unsigned milliseconds) {
            if (model_) model_->SetSignalViewTimeBase(milliseconds);
        });
    if (!view) model_->CloseSignalView(board, address);
    return view != nullptr;
}

// The channel's item is gone: its views close, and the model, whose side has ended, is not told.
void DialogWindow::CloseSignalViewsOf(uint32_t board, uint32_t address) {
    if (window_) CloseSignalWindowsOf(window_, board, address);
}

}  // namespace tirm_win32
