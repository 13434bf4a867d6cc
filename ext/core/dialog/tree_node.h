#pragma once
// The dialog's tree of boards, mezzanines and channels. The model owns the nodes and their
// records; the view mirrors them (dialog_view.h) and keeps whatever it needs in viewItem.
#include <memory>
#include <vector>

#include "dialog/item_records.h"

struct TreeNode {
    TreeNode* parent = nullptr;
    std::vector<std::unique_ptr<TreeNode>> children;  // in insertion order
    std::unique_ptr<ItemRecord> record;               // none once the item is being removed
    void* viewItem = nullptr;                         // the view's own handle of the item

    ChannelRecord* Channel() const { return AsChannel(record.get()); }
};
