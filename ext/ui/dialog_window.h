#pragma once
// The calibration dialog on the screen: template 2000's window and controls, and the view the
// model (CTIRMDlg) draws through. It forwards every event to the model on the dialog thread:
// the first show, the posted WM_CLOSEDLG and WM_BOARDMESSAGES, timers, tree clicks and keys,
// the three buttons. The close button and Escape do nothing; the dialog ends only through
// WM_CLOSEDLG.
#include <QWidget>
#include <functional>
#include <map>

#include "dialog_resize.h"
#include "dialog/dialog_view.h"
#include "message_boxes.h"

class CTIRMDlg;
class QApplication;
class QFont;
class QLabel;

namespace tirm_ui {

class ChannelTreeWidget;

// The template's font: a Cyrillic sans serif whose texts fit every control at the template's
// size (8 pt at 96 DPI, that is 11 px, narrowed a little).
QFont DialogFont();
// The look of the template's native controls for every widget of the application object: the
// classic style, which draws the tree's lines, and the template's font.
void ApplyDialogLook(QApplication& app);

class DialogWindow : public QWidget, public DialogView {
    Q_OBJECT
  public:
    DialogWindow();
    ~DialogWindow() override;

    // Events go to the model from now on; null: nowhere.
    void SetModel(CTIRMDlg* model);
    // Called once the dialog has ended (EndDialog); the dialog thread's loop ends there.
    void SetOnEnded(std::function<void()> onEnded) { onEnded_ = std::move(onEnded); }
    bool Ended() const { return ended_; }
    // Centres the window on its screen (before it is shown).
    void CentreOnScreen();

    ChannelTreeWidget* Tree() const { return tree_; }
    // The control of a template id, or null.
    QWidget* Control(int id) const;
    // Timers of the model that run now.
    size_t RunningTimers() const { return timerOfId_.size(); }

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
    void EndDialog() override;
    void ShowStepLine(const std::string& text) override;
    void ShowCalibrationSummary(const std::string& text, const std::string& caption) override;
    void CloseSignalViewsOf(uint32_t board, uint32_t address) override;

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void BuildControls();
    void CloseDialog();
    void OpenSignalWindow(TreeNode* node);
    void CloseSignalWindows();
    void KillAllTimers();

    CTIRMDlg* model_ = nullptr;
    ChannelTreeWidget* tree_ = nullptr;
    QLabel* stepLine_ = nullptr;
    DialogResize resize_;
    std::map<int, QWidget*> controls_;
    MessageBoxes boxes_;
    std::map<uint32_t, int> timerOfId_;  // the model's timer id -> Qt's
    std::map<int, uint32_t> idOfTimer_;
    bool closing_ = false;  // inside OnCloseDlg
    bool ended_ = false;
    std::function<void()> onEnded_;
};

}  // namespace tirm_ui
