// Check boxes and check states. The box is the view's; the record's state says how much of the
// subtree is checked, so a partly checked board or mezzanine shows a checked box.
#include "dialog/tirm_dialog.h"

bool CTIRMDlg::OnTreeClick(TreeNode* item, bool onCheckBox) {
    HandlerScope scope(*this);
    if (closed_ || !onCheckBox || !GetItemRecord(item)) return false;
    bool checked = !View().ItemCheck(item);
    View().SetItemCheck(item, checked);
    uint8_t state = item->record->check;
    if ((checked && state == CHECK_NONE) || (!checked && state != CHECK_NONE)) UpdateCheckState(item);
    // Handled: the tree must not toggle the box a second time.
    return true;
}

void CTIRMDlg::UpdateCheckState(TreeNode* item) {
    ItemRecord* record = GetItemRecord(item);
    if (!record) return;
    bool checked = View().ItemCheck(item);
    if (!checked && record->check == CHECK_PARTIAL) {
        // A click on a partly checked item checks its whole subtree.
        SetSubtreeCheck(item, true);
        View().SetItemCheck(item, true);
        record->check = CHECK_ALL;
    } else if (!checked && record->check == CHECK_ALL) {
        SetSubtreeCheck(item, false);
        record->check = CHECK_NONE;
    } else if (checked && record->check == CHECK_NONE) {
        SetSubtreeCheck(item, true);
        record->check = CHECK_ALL;
    } else {
        RecountCheck(item);
    }
    RedrawItem(item);
    if (item->parent) UpdateCheckState(item->parent);
}

// The state from the children's: none, all, or partial; the box follows it.
void CTIRMDlg::RecountCheck(TreeNode* item) {
    int total = 0, sum = 0;
    for (const auto& child : item->children) {
        total += 2;
        if (const ItemRecord* record = child->record.get())
            sum += record->check == CHECK_ALL ? 2 : record->check == CHECK_PARTIAL ? 1 : 0;
    }
    if (total == 0) return;
    uint8_t derived = sum == 0 ? CHECK_NONE : sum == total ? CHECK_ALL : CHECK_PARTIAL;
    ItemRecord& record = *item->record;
    if (derived == record.check) return;
    record.check = derived;
    bool checked = View().ItemCheck(item);
    if (derived == CHECK_NONE && checked) View().SetItemCheck(item, false);
    if (derived != CHECK_NONE && !checked) View().SetItemCheck(item, true);
}

void CTIRMDlg::SetSubtreeCheck(TreeNode* item, bool checked) {
    if (!item) return;
    for (const auto& node : item->children) {
        TreeNode* child = node.get();
        SetSubtreeCheck(child, checked);
        View().SetItemCheck(child, checked);
        if (child->record) child->record->check = checked ? CHECK_ALL : CHECK_NONE;
        RedrawItem(child);
    }
}
