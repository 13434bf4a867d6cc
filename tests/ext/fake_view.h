#pragma once
// A screen for CTIRMDlg that records everything: the tree as the model built it (texts, looks,
// check boxes, redraws, deletions), message boxes with scripted answers, timers by id with
// their delays and the fake time they were set (the boards' ROM-read pace apart), and the template's controls with their texts,
// states and visibility. No display is involved.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dialog/dialog_view.h"
#include "fake_clock.h"

struct FakeItem {
    TreeNode* parent = nullptr;
    std::string text;
    bool bold = false;
    bool checked = false;
    int redraws = 0;
};

struct ShownMessage {
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    bool negativeDefault = false;  // shown by ShowCautiousMessage
};

struct TimerCall {
    uint32_t id = 0;
    uint32_t milliseconds = 0;
    uint64_t atMs = 0;  // the clock's time when it was set
};

struct FakeControl {
    std::string text;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
};

class FakeView : public DialogView {
  public:
    explicit FakeView(const FakeClock* clock = nullptr);

    // DialogView.
    void InsertItem(TreeNode* item, TreeNode* parent, const std::string& text, bool bold) override;
    void InsertItemBefore(TreeNode* item, TreeNode* parent, TreeNode* before, const std::string& text,
                          bool bold) override;
    void DeleteItem(TreeNode* item) override;
    void SetItemCheck(TreeNode* item, bool checked) override;
    bool ItemCheck(const TreeNode* item) const override;
    void SelectItem(TreeNode* item) override;
    void RedrawItem(TreeNode* item) override;
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons) override;
    void SetTimer(uint32_t id, uint32_t milliseconds) override;
    void KillTimer(uint32_t id) override;
    std::string ControlText(int id) const override;
    void SetControlText(int id, const std::string& text) override;
    bool ControlChecked(int id) const override;
    void SetControlChecked(int id, bool checked) override;
    void ShowControl(int id, bool visible) override;
    void EnableControl(int id, bool enabled) override;
    void EndDialog() override;
    MessageAnswer ShowCautiousMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                                      MessageButtons buttons) override {
        nextNegativeDefault_ = true;
        return ShowMessage(text, caption, icon, buttons);
    }
    void ShowStepLine(const std::string& text) override { stepLines.push_back(text); }
    void ShowCalibrationSummary(const std::string& text, const std::string& caption) override {
        summaries.push_back(ShownMessage{text, caption, MessageIcon::Information, MessageButtons::Ok});
    }
    void CloseSignalViewsOf(uint32_t board, uint32_t address) override {
        closedSignalViews.emplace_back(board, address);
    }

    // The items on the screen, each on a line indented by two blanks per level, in the order a
    // tree shows them: "[0] Плата Тисна-1\n  [1] Мезонин TIRM8\n    [0] Канал TIRM\n".
    std::string TreeText() const;
    // The shown item of that text (the first in tree order), or null.
    TreeNode* Find(const std::string& text) const;
    const FakeItem& Item(const TreeNode* item) const;  // the item must be shown
    bool Shown(const TreeNode* item) const { return items_.count(item) != 0; }
    size_t ItemCount() const { return items_.size(); }

    // Answers of the next message boxes in order; without one a box answers with its negative
    // button (Cancel, No; Ok for a box that has only Ok).
    std::deque<MessageAnswer> answers;
    // Runs inside each message box before it answers, as the events a box's loop delivers.
    std::function<void(const ShownMessage&)> whileMessageShown;
    // Runs at every redraw (a test's way to let a handler's work take fake time).
    std::function<void(TreeNode*)> onRedraw;
    std::vector<ShownMessage> messages;
    std::vector<std::string> stepLines;   // every step line, in order
    std::vector<ShownMessage> summaries;  // the calibrations' summary boxes
    std::vector<std::pair<uint32_t, uint32_t>> closedSignalViews;  // board, address of each CloseSignalViewsOf

    std::map<uint32_t, uint32_t> runningTimers;  // id -> delay
    std::vector<TimerCall> timerCalls;           // every SetTimer
    std::vector<uint32_t> killedTimers;
    // The boards' ROM-read timers, kept apart from the channel and step-line timers above.
    std::map<uint32_t, TimerCall> romReadTimers;  // running: id -> the call that set it
    std::vector<TimerCall> romReadTimerCalls;     // every SetTimer of one

    std::map<int, FakeControl> controls;  // the controls of template 2000 as created
    std::vector<int> shownOrder;          // ids in the order ShowControl(id, true) came
    TreeNode* selected = nullptr;
    int deletions = 0;
    bool ended = false;

  private:
    void AppendTree(const TreeNode* parent, int depth, std::string& text) const;
    FakeControl& Control(int id);

    bool nextNegativeDefault_ = false;
    const FakeClock* clock_;
    std::map<const TreeNode*, FakeItem> items_;
    std::vector<TreeNode*> order_;  // insertion order, which is each parent's child order
};
