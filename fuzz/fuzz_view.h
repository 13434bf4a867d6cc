#pragma once
// The screen a fuzz target gives the dialog's model: what a tree control and the template's
// controls hold now, and none of their history, so that an input costs the model's own work and
// little more. It reads every text it is handed, so that a text cut short is caught, and it
// refuses what no tree control would take (an item inserted twice, under a parent not shown, or
// deleted, checked or redrawn while not shown) by throwing, which ends the run as a finding.
// Deleting an item deletes everything below it, as a tree control does.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dialog/dialog_view.h"
#include "dialog/tirm_dialog.h"
#include "dialog_fuzz_support.h"

namespace fuzzsupport {

class FuzzView : public DialogView {
  public:
    // Room for the target's trees and their rebuilds, taken once.
    FuzzView() { items_.reserve(32); }

    // Runs inside each message box before it answers, as the events a box's loop deliver.
    std::function<void()> whileMessageShown;

    // The answers of the boxes to come, first in first out; a box with none left answers with
    // its negative button.
    void QueueAnswer(MessageAnswer answer) { answers_.push_back(answer); }

    // The running timers but the boards' ROM-read pace, in the order of their ids.
    const std::vector<uint32_t>& RunningTimers() const { return timers_; }

    void InsertItem(TreeNode* item, TreeNode* parent, const std::string& text, bool) override {
        Touch(text.data(), text.size());
        if (Find(item) != items_.end()) throw std::logic_error("item inserted twice");
        if (parent && Find(parent) == items_.end()) throw std::logic_error("parent not shown");
        items_.push_back(Shown{item, parent, false});
    }
    void InsertItemBefore(TreeNode* item, TreeNode* parent, TreeNode* before, const std::string& text,
                          bool bold) override {
        auto sibling = Find(before);
        if (sibling == items_.end() || sibling->parent != parent) throw std::logic_error("no such sibling");
        InsertItem(item, parent, text, bold);
    }
    void DeleteItem(TreeNode* item) override {
        auto shown = Find(item);
        if (shown == items_.end()) throw std::logic_error("deleting an item that is not shown");
        // The model deletes children before their parents: most items go alone.
        if (std::none_of(items_.begin(), items_.end(),
                         [item](const Shown& child) { return child.parent == item; })) {
            items_.erase(shown);
            return;
        }
        std::vector<const TreeNode*> doomed{item};
        for (size_t i = 0; i < doomed.size(); ++i)
            for (const Shown& shown : items_)
                if (shown.parent == doomed[i]) doomed.push_back(shown.node);
        std::erase_if(items_, [&](const Shown& shown) {
            return std::find(doomed.begin(), doomed.end(), shown.node) != doomed.end();
        });
    }
    void SetItemCheck(TreeNode* item, bool checked) override { ShownItem(item).checked = checked; }
    bool ItemCheck(const TreeNode* item) const override {
        return const_cast<FuzzView*>(this)->ShownItem(item).checked;
    }
    void SelectItem(TreeNode*) override {}
    void RedrawItem(TreeNode* item) override { ShownItem(item); }

    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon,
                              MessageButtons buttons) override {
        Touch(text.data(), text.size());
        Touch(caption.data(), caption.size());
        if (whileMessageShown) whileMessageShown();
        if (answers_.empty()) return NegativeAnswer(buttons);
        const MessageAnswer answer = answers_.front();
        answers_.erase(answers_.begin());
        return answer;
    }
    MessageAnswer ShowCautiousMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                                      MessageButtons buttons) override {
        return ShowMessage(text, caption, icon, buttons);
    }
    void ShowStepLine(const std::string& text) override { Touch(text.data(), text.size()); }
    void ShowCalibrationSummary(const std::string& text, const std::string& caption) override {
        Touch(text.data(), text.size());
        Touch(caption.data(), caption.size());
    }

    void SetTimer(uint32_t id, uint32_t) override {
        if (IsRomReadTimer(id)) return;
        auto at = std::lower_bound(timers_.begin(), timers_.end(), id);
        if (at == timers_.end() || *at != id) timers_.insert(at, id);
    }
    void KillTimer(uint32_t id) override {
        auto at = std::lower_bound(timers_.begin(), timers_.end(), id);
        if (at != timers_.end() && *at == id) timers_.erase(at);
    }

    std::string ControlText(int id) const override { return const_cast<FuzzView*>(this)->Control(id).text; }
    void SetControlText(int id, const std::string& text) override { Control(id).text = text; }
    bool ControlChecked(int id) const override { return const_cast<FuzzView*>(this)->Control(id).checked; }
    void SetControlChecked(int id, bool checked) override { Control(id).checked = checked; }
    void ShowControl(int id, bool) override { Control(id); }
    void EnableControl(int id, bool) override { Control(id); }
    void EndDialog() override {}

  private:
    struct Shown {
        const TreeNode* node;
        const TreeNode* parent;
        bool checked;
    };
    struct ControlState {
        int id;
        std::string text;
        bool checked = false;
    };

    std::vector<Shown>::iterator Find(const TreeNode* item) {
        return std::find_if(items_.begin(), items_.end(),
                            [item](const Shown& shown) { return shown.node == item; });
    }
    Shown& ShownItem(const TreeNode* item) {
        auto at = Find(item);
        if (at == items_.end()) throw std::logic_error("item not shown");
        return *at;
    }
    ControlState& Control(int id) {
        for (ControlState& control : controls_)
            if (control.id == id) return control;
        throw std::logic_error("no control " + std::to_string(id) + " in the template");
    }

    std::vector<Shown> items_;
    std::vector<uint32_t> timers_;
    std::vector<MessageAnswer> answers_;
    ControlState controls_[14] = {
        {IDC_TREE, {}},   {IDC_CALIBRATE, {}},    {IDC_SIN_U, {}},       {IDC_SIN_HZ, {}},
        {IDC_STOP, {}},   {IDC_OSC_W0, {}},       {IDC_OSC_W1, {}},      {IDC_OSC_UW, {}},
        {IDC_OSC_US, {}}, {IDC_OSCILLOGRAMS, {}}, {IDC_SIN_U_LABEL, {}}, {IDC_SIN_HZ_LABEL, {}},
        {IDC_DC_U, {}},   {IDC_DC_U_LABEL, {}},
    };
};

}  // namespace fuzzsupport
