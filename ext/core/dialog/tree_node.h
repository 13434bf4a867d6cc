#pragma once
// The dialog's tree of boards, mezzanines and channels. The model owns the nodes and their
// records; the view mirrors them (dialog_view.h) and keeps whatever it needs in viewItem.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "dialog/item_records.h"

// A node made where an earlier one was freed may get that node's address, never its serial.
inline uint64_t NextTreeNodeSerial() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

struct TreeNode {
    TreeNode* parent = nullptr;
    std::vector<std::unique_ptr<TreeNode>> children;  // in insertion order
    std::unique_ptr<ItemRecord> record;               // none once the item is being removed
    void* viewItem = nullptr;                         // the view's own handle of the item
    const uint64_t serial = NextTreeNodeSerial();

    ChannelRecord* Channel() const { return AsChannel(record.get()); }
};

// An item remembered past the handler that found it (a timer, a queue, a box's loop): a board
// rebuilt meanwhile frees its items, and a new item may be made at a freed one's address.
struct TreeNodeRef {
    TreeNode* item = nullptr;
    uint64_t serial = 0;

    TreeNodeRef() = default;
    explicit TreeNodeRef(TreeNode* node) : item(node), serial(node ? node->serial : 0) {}
    // Whether the item filed now is the one remembered; `now` must be a live item or null.
    bool Is(const TreeNode* now) const { return now && now == item && now->serial == serial; }
};
