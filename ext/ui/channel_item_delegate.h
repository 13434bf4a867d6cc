#pragma once
// How the tree paints one item: its text in the colour of the model's check state, and, as in
// a native tree, the selection's highlight and the focus frame behind and around the text only.
// It never toggles a check box by itself: the model's check logic decides (ChannelTreeWidget).
#include <QStyledItemDelegate>

namespace tirm_ui {

// The item data role that holds the item's TreeNode pointer.
constexpr int kTreeNodeRole = Qt::UserRole + 1;
// The item data role under which a channel item answers with the text its status strip shows
// now (nothing for boards and mezzanines): the strip is painted, so this is the only way to
// read it from the tree, for example in a test that drives the dialog.
constexpr int kStatusTextRole = Qt::UserRole + 2;

class ChannelItemDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The option an item is painted with (for hit tests).
    void InitOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
        initStyleOption(option, index);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override {
        return false;
    }

  private:
    static void PaintLabelState(QPainter* painter, const QStyleOptionViewItem& option, QStyle::State state);
    static void PaintPartialTick(QPainter* painter, const QStyleOptionViewItem& option);
};

}  // namespace tirm_ui
