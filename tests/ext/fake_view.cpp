/*
 * Plays the dialog's window in memory, so that tests can read back what the dialog did to its
 * tree, controls, timers and message boxes. The tree is held twice: items_ maps each node to its
 * parent, text and marks, and order_ keeps the sequence of insertion; both must hold the same
 * nodes, and siblings appear in the sequence of order_. Calls on nodes or controls that don't
 * exist mostly throw std::logic_error, which turns a wrong call by the dialog into a failing test.
 */
#include "fake_view.h"

#include <algorithm>
#include <stdexcept>

#include "dialog/tirm_dialog.h"

// The ids entered here are the whole template; Control() refuses others. The clock may be null,
// and timers are then stamped with 0.
FakeView::FakeView(const FakeClock* clock) : clock_(clock) {
    // Template 2000: the calibration controls start hidden, Stop starts disabled.
    for (int id : {IDC_TREE, IDC_OSC_W0, IDC_OSC_W1, IDC_OSC_UW, IDC_OSC_US, IDC_OSCILLOGRAMS, IDC_STOP})
        controls[id] = FakeControl{};
    for (int id :
         {IDC_SIN_U_LABEL, IDC_SIN_U, IDC_SIN_HZ_LABEL, IDC_SIN_HZ, IDC_DC_U_LABEL, IDC_DC_U, IDC_CALIBRATE})
        controls[id] = FakeControl{"", false, true, false};
    controls[IDC_STOP].enabled = false;
}

// A parent must be inserted before its children. The new node goes to the end of order_ and so
// becomes the last of its siblings.
void FakeView::InsertItem(TreeNode* item, TreeNode* parent, const std::string& text, bool bold) {
    if (items_.count(item)) throw std::logic_error("item inserted twice");
    if (parent && !items_.count(parent)) throw std::logic_error("parent not shown");
    items_[item] = FakeItem{parent, text, bold, false, 0};
    order_.push_back(item);
}

void FakeView::InsertItemBefore(TreeNode* item, TreeNode* parent, TreeNode* before, const std::string& text,
                                bool bold) {
    auto at = std::find(order_.begin(), order_.end(), before);
    if (at == order_.end() || items_.at(before).parent != parent) throw std::logic_error("no such sibling");
    // InsertItem appends, so the node is taken off the end and put in again before its sibling: A,
    // C becomes A, C, B, then A, C, then A, B, C. The sibling is looked up anew because order_ has
    // changed since the first search.
    InsertItem(item, parent, text, bold);
    order_.pop_back();
    order_.insert(std::find(order_.begin(), order_.end(), before), item);
}

void FakeView::DeleteItem(TreeNode* item) {
    if (!items_.count(item)) throw std::logic_error("deleting an item that is not shown");
    // Counts calls, not nodes: deleting a board with two channels adds 1.
    ++deletions;
    // The item and everything below it, as a tree control does.
    std::vector<const TreeNode*> doomed{item};
    // The list grows while it is walked, which is why the loop uses an index: children found for
    // one node are searched for their own children later.
    for (size_t i = 0; i < doomed.size(); ++i)
        for (const auto& [node, shown] : items_)
            if (shown.parent == doomed[i]) doomed.push_back(node);
    for (const TreeNode* node : doomed) {
        items_.erase(node);
        order_.erase(std::remove(order_.begin(), order_.end(), node), order_.end());
        if (selected == node) selected = nullptr;
    }
}

void FakeView::SetItemCheck(TreeNode* item, bool checked) {
    auto it = items_.find(item);
    if (it == items_.end()) throw std::logic_error("check box of an item that is not shown");
    it->second.checked = checked;
}

bool FakeView::ItemCheck(const TreeNode* item) const {
    auto it = items_.find(item);
    if (it == items_.end()) throw std::logic_error("check box of an item that is not shown");
    return it->second.checked;
}

void FakeView::SelectItem(TreeNode* item) {
    // No check here: null or a node that is not shown is taken as it is.
    selected = item;
}

void FakeView::RedrawItem(TreeNode* item) {
    auto it = items_.find(item);
    if (it == items_.end()) throw std::logic_error("redraw of an item that is not shown");
    ++it->second.redraws;
    if (onRedraw) onRedraw(item);
}

MessageAnswer FakeView::ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                                    MessageButtons buttons) {
    // The box is noted first, so the callback sees it. The answer is chosen after the callback,
    // which can therefore still queue one; with none queued, the box gets the negative answer for
    // its buttons.
    messages.push_back(ShownMessage{text, caption, icon, buttons, nextNegativeDefault_});
    nextNegativeDefault_ = false;
    if (whileMessageShown) whileMessageShown(messages.back());
    if (!answers.empty()) {
        MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    return NegativeAnswer(buttons);
}

void FakeView::SetTimer(uint32_t id, uint32_t milliseconds) {
    // ROM-read timers are kept apart so that they don't turn up in timerCalls, which tests check
    // for other timers. Setting one again replaces its entry and start time; one set at 1000 for
    // 50 ms falls due at 1050.
    if (IsRomReadTimer(id)) {
        romReadTimers[id] = TimerCall{id, milliseconds, clock_ ? clock_->nowMs : 0};
        romReadTimerCalls.push_back(romReadTimers[id]);
        return;
    }
    runningTimers[id] = milliseconds;
    timerCalls.push_back(TimerCall{id, milliseconds, clock_ ? clock_->nowMs : 0});
}

void FakeView::KillTimer(uint32_t id) {
    if (IsRomReadTimer(id)) {
        romReadTimers.erase(id);
        return;
    }
    runningTimers.erase(id);
    // Noted even if the timer was not running; ROM-read timers never get here.
    killedTimers.push_back(id);
}

FakeControl& FakeView::Control(int id) {
    auto it = controls.find(id);
    if (it == controls.end()) throw std::logic_error("no control " + std::to_string(id) + " in the template");
    return it->second;
}

std::string FakeView::ControlText(int id) const {
    // The cast only lets a const method use the checked lookup; nothing is changed.
    return const_cast<FakeView*>(this)->Control(id).text;
}

void FakeView::SetControlText(int id, const std::string& text) {
    Control(id).text = text;
}

bool FakeView::ControlChecked(int id) const {
    return const_cast<FakeView*>(this)->Control(id).checked;
}

void FakeView::SetControlChecked(int id, bool checked) {
    Control(id).checked = checked;
}

void FakeView::ShowControl(int id, bool visible) {
    Control(id).visible = visible;
    // Hiding is not noted, and showing a visible control again adds its id once more.
    if (visible) shownOrder.push_back(id);
}

void FakeView::EnableControl(int id, bool enabled) {
    Control(id).enabled = enabled;
}

void FakeView::EndDialog() {
    ended = true;
}

// Picks the children of one parent out of order_ and goes down into each before the next sibling.
// Each level indents by two spaces, so a channel at depth 2 gets four.
void FakeView::AppendTree(const TreeNode* parent, int depth, std::string& text) const {
    for (TreeNode* node : order_) {
        const FakeItem& item = items_.at(node);
        if (item.parent != parent) continue;
        text += std::string(2 * depth, ' ') + item.text + "\n";
        AppendTree(node, depth + 1, text);
    }
}

std::string FakeView::TreeText() const {
    std::string text;
    AppendTree(nullptr, 0, text);
    return text;
}

// The text must match exactly. If several nodes carry it, the first in the order of TreeText wins,
// a parent before its children; null means none.
TreeNode* FakeView::Find(const std::string& text) const {
    // Tree order: a depth-first walk over the insertion order.
    std::function<TreeNode*(const TreeNode*)> walk = [&](const TreeNode* parent) -> TreeNode* {
        for (TreeNode* node : order_) {
            const FakeItem& item = items_.at(node);
            if (item.parent != parent) continue;
            if (item.text == text) return node;
            if (TreeNode* found = walk(node)) return found;
        }
        return nullptr;
    };
    return walk(nullptr);
}

const FakeItem& FakeView::Item(const TreeNode* item) const {
    auto it = items_.find(item);
    if (it == items_.end()) throw std::logic_error("item not shown");
    return it->second;
}
