// The tree's items: insertion with text and look, lookups, redraws and removal.
#include <algorithm>
#include <new>

#include "common/tirm_message.h"
#include "osc_files.h"
#include "tirm_dialog.h"

TreeNode* CTIRMDlg::InsertTreeItem(TreeNode* parent, std::unique_ptr<ItemRecord> record) {
    if (!record) return nullptr;
    std::unique_ptr<TreeNode> node(new (std::nothrow) TreeNode);
    if (!node) return nullptr;
    // Taken before the move below empties node. It stays valid when the sibling vector grows,
    // since that moves the owning pointers and not the nodes.
    TreeNode* item = node.get();
    item->parent = parent;
    item->record = std::move(record);
    ChildrenOf(parent).push_back(std::move(node));
    // Boards and mezzanines are bold; every item starts expanded and unchecked.
    View().InsertItem(item, parent, ItemText(*item->record), item->record->kind != ITEM_CHANNEL);
    return item;
}

// Null for a null item and for one whose record RemoveItem has already dropped.
ItemRecord* CTIRMDlg::GetItemRecord(const TreeNode* item) {
    return item ? item->record.get() : nullptr;
}

ChannelRecord* CTIRMDlg::GetChannelRecord(const TreeNode* item) {
    return AsChannel(GetItemRecord(item));
}

// Null when the board is not registered or the address lies past the channel table, so a caller
// must test the result.
TreeNode* CTIRMDlg::FindChannelItem(uint32_t addressWord) const {
    uint32_t board = BoardAddress{addressWord}.Board();
    uint32_t address = TirmChannelAddress(addressWord);
    if (!hBoardItem[board] || !pChanItems[board] || address >= kChannelAddresses) return nullptr;
    return (*pChanItems[board])[address];
}

void CTIRMDlg::RedrawItem(TreeNode* item) {
    if (item) View().RedrawItem(item);
}

void CTIRMDlg::RemoveItem(TreeNode* item) {
    if (!item) return;
    // Whatever the channel did ends with it: its stream, its timer and its counts.
    if (ChannelRecord* channel = item->Channel()) {
        // Must come before the record is reset, because channel points into that record.
        EndActivity(*channel, CS_IDLE);
        CloseOscFiles(*channel);
    }
    // From here lookups through the item find no record, while the node itself lives on for the
    // view's deletion.
    item->record.reset();
    View().DeleteItem(item);
    auto& siblings = ChildrenOf(item->parent);
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [item](const auto& node) { return node.get() == item; });
    // Erasing the owning pointer destroys the node and its children, so item must not be used
    // afterwards.
    if (it != siblings.end()) siblings.erase(it);
}

// A null parent means the top level. The result is a reference, so callers change the tree's own
// list.
std::vector<std::unique_ptr<TreeNode>>& CTIRMDlg::ChildrenOf(TreeNode* parent) {
    return parent ? parent->children : topLevel_;
}

// Clears only the lookup tables, after which FindChannelItem returns null for this board; the tree
// nodes are removed separately by RemoveItem.
void CTIRMDlg::ForgetBoard(uint32_t board) {
    hBoardItem[board] = nullptr;
    pMezItems[board].reset();
    pChanItems[board].reset();
}
