#pragma once
// The calibration dialog on Windows: the modeless dialog of template 2000 and the view the model
// (CTIRMDlg) draws through. It forwards every event to the model on the dialog thread: the first
// show, the posted WM_CLOSEDLG and WM_BOARDMESSAGES, timers (by the model's id, on this window),
// tree clicks, keys and custom draw, the three buttons. The close button, the system menu's
// Close, Enter and Escape do nothing; the dialog ends only through WM_CLOSEDLG.
#include <set>

#include "channel_tree.h"
#include "dialog_resize.h"
#include "dialog/dialog_view.h"
#include "message_boxes.h"
#include "reference_edits.h"
#include "summary_box.h"
#include "win32_headers.h"

class CTIRMDlg;

namespace tirm_win32 {

class DialogWindow : public DialogView {
  public:
    DialogWindow() = default;
    ~DialogWindow() override;
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    // Creates the window from template 2000 of the module, hidden; false when it could not be.
    bool Create(HINSTANCE module);
    // Events go to the model from now on; null: nowhere.
    void SetModel(CTIRMDlg* model);
    HWND Window() const { return window_; }
    bool Ended() const { return ended_; }
    // The keyboard of the dialog and of its summary box (Tab, the arrows, Enter, Escape) for a
    // message of the thread's loop; true when one of them took it.
    bool TakeDialogMessage(MSG& message) const;

    // DialogView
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
    MessageAnswer ShowCautiousMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                                      MessageButtons buttons) override;
    void SetTimer(uint32_t id, uint32_t milliseconds) override;
    void KillTimer(uint32_t id) override;
    std::string ControlText(int id) const override;
    void SetControlText(int id, const std::string& text) override;
    bool ControlChecked(int id) const override;
    void SetControlChecked(int id, bool checked) override;
    void ShowControl(int id, bool visible) override;
    void EnableControl(int id, bool enabled) override;
    void ShowStepLine(const std::string& text) override;
    void ShowCalibrationSummary(const std::string& text, const std::string& caption) override;
    void CloseSignalViewsOf(uint32_t board, uint32_t address) override;
    void EndDialog() override;

  private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(int id, int notification);
    INT_PTR OnNotify(const NMHDR& header, LPARAM lParam);
    void CloseDialog();
    // A channel row activated, by Enter in the tree or a double-click on the row (NM_RETURN,
    // NM_DBLCLK), opens a live view of its signal (signal_window_activation.cpp).
    INT_PTR OnTreeRowActivated(UINT notification);
    bool OpenSignalWindow(HTREEITEM item);
    void CreateStepLine();
    void OnTreeMenu(LPARAM position);
    void OnSize(WPARAM kind, LPARAM size) const;
    void KillAllTimers();
    HWND Control(int id) const { return window_ ? ::GetDlgItem(window_, id) : nullptr; }

    HWND window_ = nullptr;
    HINSTANCE module_ = nullptr;  // whose resources hold the templates
    CTIRMDlg* model_ = nullptr;
    ChannelTree tree_;
    MessageBoxes boxes_;
    SummaryBox summary_;
    ReferenceEdits edits_;
    DialogResize resize_;
    std::set<uint32_t> timers_;  // the model's timers that run now
    bool ended_ = false;
};

}  // namespace tirm_win32
