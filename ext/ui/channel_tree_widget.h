#pragma once
// Control 2000: the checked tree of boards, mezzanines and channels, drawn from the model's
// TreeNode items. It behaves like a native tree with check boxes whose check logic belongs to
// the model: a click toggles nothing by itself; a click exactly on a check box, and the space
// bar on the selected item, go to CTIRMDlg::OnTreeClick, every key to CTIRMDlg::OnTreeKeyDown.
// Item text colours and the status strip after each channel row are asked of the model when
// the row is painted.
#include <QTreeWidget>
#include <string>

class CTIRMDlg;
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
    void InsertItem(TreeNode* node, TreeNode* parent, const std::string& text, bool bold);
    void DeleteItem(TreeNode* node);
    void SetItemCheck(TreeNode* node, bool checked);
    bool ItemCheck(const TreeNode* node) const;
    void SelectItem(TreeNode* node);
    void RedrawItem(TreeNode* node);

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
    static void ForgetNodes(QTreeWidgetItem* item);

    CTIRMDlg* model_ = nullptr;
    QTreeWidgetItem* pressedCheckBox_ = nullptr;  // the box a left press hit, until its release
};

}  // namespace tirm_ui
