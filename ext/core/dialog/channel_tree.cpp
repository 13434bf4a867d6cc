// The tree's items: insertion with text and look, lookups, redraws and removal.
#include <algorithm>
#include <new>

#include "common/tirm_message.h"
#include "files/osc_files.h"
#include "dialog/tirm_dialog.h"

TreeNode* CTIRMDlg::InsertTreeItem(TreeNode* parent, std::unique_ptr<ItemRecord> record) {
    if (!record) return nullptr;
    std::unique_ptr<TreeNode> node(new (std::nothrow) TreeNode);
    if (!node) return nullptr;
    TreeNode* item = node.get();
    item->parent = parent;
    item->record = std::move(record);
    std::vector<std::unique_ptr<TreeNode>>& siblings = ChildrenOf(parent);
    const size_t at = SortedPosition(siblings, *item->record);
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), std::move(node));
    TreeNode* before = at + 1 < siblings.size() ? siblings[at + 1].get() : nullptr;
    // Boards and mezzanines are bold; every item starts expanded and unchecked.
    const bool bold = item->record->kind != ITEM_CHANNEL;
    if (before)
        View().InsertItemBefore(item, parent, before, ItemText(*item->record), bold);
    else
        View().InsertItem(item, parent, ItemText(*item->record), bold);
    return item;
}

// Boards stand in the order of their numbers, whatever order their maps come in (a board whose
// map comes again is removed and added anew); everything else follows its siblings.
size_t CTIRMDlg::SortedPosition(const std::vector<std::unique_ptr<TreeNode>>& siblings,
                                const ItemRecord& record) {
    if (record.kind != ITEM_BOARD) return siblings.size();
    for (size_t i = 0; i < siblings.size(); ++i) {
        const ItemRecord* other = siblings[i]->record.get();
        if (other && other->kind == ITEM_BOARD && other->board > record.board) return i;
    }
    return siblings.size();
}

ItemRecord* CTIRMDlg::GetItemRecord(const TreeNode* item) {
    return item ? item->record.get() : nullptr;
}

ChannelRecord* CTIRMDlg::GetChannelRecord(const TreeNode* item) {
    return AsChannel(GetItemRecord(item));
}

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
    uint8_t removedState = CS_IDLE;
    if (ChannelRecord* channel = item->Channel()) {
        EndSignalViewsOf(*channel);
        removedState = channel->state;
        EndActivity(*channel, CS_IDLE);
        CloseOscFiles(*channel);
    }
    item->record.reset();
    View().DeleteItem(item);
    auto& siblings = ChildrenOf(item->parent);
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [item](const auto& node) { return node.get() == item; });
    if (it != siblings.end()) siblings.erase(it);
    if (IsLoadState(removedState)) EndStepWithoutRemoved(removedState);
}

std::vector<std::unique_ptr<TreeNode>>& CTIRMDlg::ChildrenOf(TreeNode* parent) {
    return parent ? parent->children : topLevel_;
}

void CTIRMDlg::ForgetBoard(uint32_t board) {
    hBoardItem[board] = nullptr;
    pMezItems[board].reset();
    pChanItems[board].reset();
}
