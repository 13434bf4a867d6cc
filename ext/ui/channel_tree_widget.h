#pragma once
// Control 2000: the checked tree of boards, mezzanines and channels, drawn from the model's
// TreeNode items. It behaves like a native tree with check boxes whose check logic belongs to
// the model: a click toggles nothing by itself; a click exactly on a check box, and the space
// bar on the selected item, go to CTIRMDlg::OnTreeClick, every key to CTIRMDlg::OnTreeKeyDown.
// Item text colours and the status strip after each channel row are asked of the model when
// the row is painted. RedrawItem repaints a row only when that would show something new, and
// a row at most a few times a second (RepaintThrottle): a quiet row at once, a busy one at its
// turn.
#include <QElapsedTimer>
#include <QTreeWidget>
#include <functional>
#include <string>

#include "repaint_throttle.h"

class CTIRMDlg;
class QTimer;
struct TreeNode;

namespace tirm_ui {

class ChannelTreeWidget : public QTreeWidget {
    Q_OBJECT
  public:
    // The status strip starts this far right of the row's left edge, whatever the depth.
    static constexpr int kStatusStripOffset = 200;

    explicit ChannelTreeWidget(QWidget* parent);
    ~ChannelTreeWidget() override;

    // Clicks and keys go to this model; null: they change nothing.
    void SetModel(CTIRMDlg* model) { model_ = model; }

    // The tree side of DialogView.
    // Before the sibling `before` (null: after the last child).
    void InsertItem(TreeNode* node, TreeNode* parent, const std::string& text, bool bold,
                    TreeNode* before = nullptr);
    void DeleteItem(TreeNode* node);
    void SetItemCheck(TreeNode* node, bool checked);
    bool ItemCheck(const TreeNode* node) const;
    void SelectItem(TreeNode* node);
    void RedrawItem(TreeNode* node);
    // Rows that wait for their turn to be repainted.
    bool RepaintsWaiting() const;
    // The milliseconds of the repaint turns; by default since the tree was made. Tests hand in
    // their own.
    void SetMilliseconds(std::function<uint64_t()> milliseconds) { milliseconds_ = std::move(milliseconds); }

    static QTreeWidgetItem* ItemOf(const TreeNode* node);
    static TreeNode* NodeOf(const QTreeWidgetItem* item);

    // In viewport coordinates: the item's check box, its whole row and its status strip.
    QRect CheckBoxRect(const QTreeWidgetItem* item) const;
    QRect RowRect(const QTreeWidgetItem* item) const;
    QRect StatusStripRect(const QTreeWidgetItem* item) const;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

  private:
    QTreeWidgetItem* CheckBoxHit(const QPoint& position) const;
    void DrawStatusStrip(QPainter* painter, const QTreeWidgetItem* item) const;
    void ForgetNodes(QTreeWidgetItem* item);
    // Everything a paint of the row shows, as one string.
    static std::string RowLook(const QTreeWidgetItem* item);
    void PaintRowNow(const QTreeWidgetItem* item);
    void PaintDueRows();
    void ScheduleDueRows();

    CTIRMDlg* model_ = nullptr;
    QTreeWidgetItem* pressedCheckBox_ = nullptr;  // the box a left press hit, until its release
    mutable RepaintThrottle throttle_;            // told of every paint, also from drawRow
    QElapsedTimer sinceStart_;
    std::function<uint64_t()> milliseconds_;  // the throttle's time
    QTimer* dueRows_ = nullptr;               // wakes the rows whose turn has come
};

}  // namespace tirm_ui
