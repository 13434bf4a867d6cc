/*
 * Shows the model's nodes as tree items and passes the operator's clicks and keys to the model,
 * which decides what they change. Node and item point at each other from InsertItem until
 * DeleteItem, through viewItem and kTreeNodeRole. A changed node comes back through RedrawItem,
 * where a throttle chooses between painting the row now, later from a single-shot timer, or not at
 * all. Each row painted reports its look to the throttle again, whatever caused the painting.
 */
#include "channel_tree_widget.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "channel_item_delegate.h"
#include "qt_colour.h"
#include "dialog/tirm_dialog.h"
#include "dialog/tree_node.h"

namespace tirm_ui {

namespace {

// Virtual key of a Qt key (letters and digits are their upper-case characters), 0 for keys
// the dialog does not know.
uint32_t VirtualKeyOf(int key) {
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<uint32_t>(key);
    switch (key) {
        case Qt::Key_Space:
            return 0x20;
        case Qt::Key_PageUp:
            return 0x21;
        case Qt::Key_PageDown:
            return 0x22;
        case Qt::Key_End:
            return 0x23;
        case Qt::Key_Home:
            return 0x24;
        case Qt::Key_Left:
            return 0x25;
        case Qt::Key_Up:
            return 0x26;
        case Qt::Key_Right:
            return 0x27;
        case Qt::Key_Down:
            return 0x28;
        case Qt::Key_Insert:
            return 0x2D;
        case Qt::Key_Delete:
            return 0x2E;
        // The keypad's Enter counts as Return.
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 0x0D;
        case Qt::Key_Escape:
            return 0x1B;
        case Qt::Key_Backspace:
            return 0x08;
        case Qt::Key_Tab:
            return 0x09;
        default:
            return 0;
    }
}

// A tree item that also answers kStatusTextRole, with the text its status strip is painted with.
class ChannelTreeItem : public QTreeWidgetItem {
  public:
    QVariant data(int column, int role) const override {
        // Has to come before NodeOf, which reads kTreeNodeRole through this same override and
        // would otherwise call itself without end.
        if (role != kStatusTextRole) return QTreeWidgetItem::data(column, role);
        const TreeNode* node = ChannelTreeWidget::NodeOf(this);
        const ChannelRecord* channel = node ? node->Channel() : nullptr;
        return channel ? QString::fromStdString(CTIRMDlg::ChannelStatusOf(*channel).text) : QVariant();
    }
};

}  // namespace

ChannelTreeWidget::ChannelTreeWidget(QWidget* parent) : QTreeWidget(parent) {
    // CheckBoxRect casts the delegate to this type without a check, so another delegate must not
    // take its place.
    setItemDelegate(new ChannelItemDelegate(this));
    setColumnCount(1);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    // Lets the view measure one row for all of them; an item of another height would be laid out
    // wrongly.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(true);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    sinceStart_.start();
    // The throttle's times all come from this clock, in milliseconds since the widget was made.
    milliseconds_ = [this] { return static_cast<uint64_t>(sinceStart_.elapsed()); };
    dueRows_ = new QTimer(this);
    // PaintDueRows starts the timer anew while rows still wait, so it rests when there are none.
    dueRows_->setSingleShot(true);
    connect(dueRows_, &QTimer::timeout, this, [this] { PaintDueRows(); });
}

// The nodes may be gone already (the model goes first); the tree's items are not theirs.
ChannelTreeWidget::~ChannelTreeWidget() = default;

QTreeWidgetItem* ChannelTreeWidget::ItemOf(const TreeNode* node) {
    return node ? static_cast<QTreeWidgetItem*>(node->viewItem) : nullptr;
}

TreeNode* ChannelTreeWidget::NodeOf(const QTreeWidgetItem* item) {
    // An item whose role was never set yields 0, and so a null node.
    return item ? reinterpret_cast<TreeNode*>(item->data(0, kTreeNodeRole).value<quintptr>()) : nullptr;
}

void ChannelTreeWidget::InsertItem(TreeNode* node, TreeNode* parent, const std::string& text, bool bold,
                                   TreeNode* before) {
    QTreeWidgetItem* parentItem = ItemOf(parent);
    // Filled in before it is inserted, so the tree never holds an item without its node.
    auto* item = new ChannelTreeItem();
    item->setText(0, QString::fromStdString(text));
    item->setData(0, kTreeNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    if (bold) {
        QFont f = font();
        f.setBold(true);
        item->setFont(0, f);
    }
    // The new item takes the place of before, which must be a child of the same parent: with
    // before at index 1 of three children it goes to 1, with null it goes to the end at 3.
    QTreeWidgetItem* beforeItem = ItemOf(before);
    if (parentItem)
        parentItem->insertChild(beforeItem ? parentItem->indexOfChild(beforeItem) : parentItem->childCount(),
                                item);
    else
        insertTopLevelItem(beforeItem ? indexOfTopLevelItem(beforeItem) : topLevelItemCount(), item);
    // Works only on an item that is already in the tree, hence after the insertion.
    item->setExpanded(true);
    node->viewItem = item;
}

// Items of nodes that the model has not deleted one by one must not be reached through their
// nodes any more once the tree item is gone.
void ChannelTreeWidget::ForgetNodes(QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) ForgetNodes(item->child(i));
    // Writes into the node, so the nodes of the whole subtree must still exist when DeleteItem is
    // called.
    if (TreeNode* node = NodeOf(item)) node->viewItem = nullptr;
    // The throttle keeps items by address and PaintDueRows uses what it returns, so a deleted item
    // must not stay in it.
    throttle_.Forget(item);
}

void ChannelTreeWidget::DeleteItem(TreeNode* node) {
    QTreeWidgetItem* item = ItemOf(node);
    if (!item) return;
    if (pressedCheckBox_ == item) pressedCheckBox_ = nullptr;
    // Goes before the delete, which destroys the child items too.
    ForgetNodes(item);
    delete item;
}

namespace {

// A checked box of an item with only some of its channels checked shows the partial tick.
Qt::CheckState ShownCheck(const TreeNode& node, bool checked) {
    if (!checked) return Qt::Unchecked;
    return CTIRMDlg::ShowsPartialTick(node) ? Qt::PartiallyChecked : Qt::Checked;
}

}  // namespace

void ChannelTreeWidget::SetItemCheck(TreeNode* node, bool checked) {
    // Full or partial is settled by the node's state at this moment; RedrawItem works it out again
    // later.
    if (QTreeWidgetItem* item = ItemOf(node)) item->setCheckState(0, ShownCheck(*node, checked));
}

bool ChannelTreeWidget::ItemCheck(const TreeNode* node) const {
    QTreeWidgetItem* item = ItemOf(node);
    // A partial tick counts as checked, since ShownCheck gives it only to a checked item.
    return item && item->checkState(0) != Qt::Unchecked;
}

void ChannelTreeWidget::SelectItem(TreeNode* node) {
    if (QTreeWidgetItem* item = ItemOf(node)) setCurrentItem(item);
}

void ChannelTreeWidget::RedrawItem(TreeNode* node) {
    QTreeWidgetItem* item = ItemOf(node);
    if (!item) return;
    // The check state changes only before a redraw: the box's look follows it here.
    const Qt::CheckState shown = ShownCheck(*node, item->checkState(0) != Qt::Unchecked);
    if (item->checkState(0) != shown) item->setCheckState(0, shown);
    switch (throttle_.OnChange(item, RowLook(item), milliseconds_())) {
        case RepaintThrottle::Action::Now:
            PaintRowNow(item);
            break;
        case RepaintThrottle::Action::Later:
            // A running timer is not put off by further changes; when it fires, the rows still
            // waiting get a new start.
            if (!dueRows_->isActive()) ScheduleDueRows();
            break;
        case RepaintThrottle::Action::None:
            break;
    }
}

bool ChannelTreeWidget::RepaintsWaiting() const {
    // A negative time means that nothing waits; 0 still counts as waiting.
    return throttle_.NextDueInMs(milliseconds_()) >= 0;
}

// Joins what the row shows of its node into one string for the throttle: the text colour and, for
// a channel, the colour and text of its status. The separator keeps neighbouring values apart, so
// that 1 and 23 differ from 12 and 3. RedrawItem and drawRow must both use this form, or the look
// painted could not be matched with the look wanted.
std::string ChannelTreeWidget::RowLook(const QTreeWidgetItem* item) {
    const TreeNode* node = NodeOf(item);
    if (!node) return {};
    std::string look = std::to_string(CTIRMDlg::ItemTextColour(*node));
    if (const ChannelRecord* channel = node->Channel()) {
        ChannelStatus status = CTIRMDlg::ChannelStatusOf(*channel);
        look += '\x1f' + std::to_string(status.colour) + '\x1f' + status.text;
    }
    return look;
}

// Only a row inside the viewport is painted; one outside is painted anew when it comes in.
void ChannelTreeWidget::PaintRowNow(const QTreeWidgetItem* item) {
    QRect row = RowRect(item);
    // Unlike update(), repaint() paints before it returns, so drawRow has reported the row to the
    // throttle by then.
    if (!row.isEmpty() && row.intersects(viewport()->rect())) viewport()->repaint(row);
}

void ChannelTreeWidget::PaintDueRows() {
    for (const void* row : throttle_.TakeDue(milliseconds_()))
        PaintRowNow(static_cast<const QTreeWidgetItem*>(row));
    ScheduleDueRows();
}

void ChannelTreeWidget::ScheduleDueRows() {
    const int64_t wait = throttle_.NextDueInMs(milliseconds_());
    // With nothing waiting the timer stays stopped until RedrawItem is next told to paint later.
    if (wait >= 0) dueRows_->start(static_cast<int>(wait));
}

QRect ChannelTreeWidget::RowRect(const QTreeWidgetItem* item) const {
    QRect cell = visualItemRect(item);
    // An item under a collapsed parent has no cell; callers take the empty rectangle as nothing to
    // paint or hit.
    if (cell.isEmpty()) return {};
    int left = header()->sectionViewportPosition(0);
    // Reaches to the viewport's edge or the end of the columns, whichever is further right.
    // QRect's corners are inclusive: from left 0 with a width of 300, the last pixel is 299.
    int right = std::max(viewport()->width(), left + header()->length());
    return QRect(QPoint(left, cell.top()), QPoint(right - 1, cell.bottom()));
}

QRect ChannelTreeWidget::StatusStripRect(const QTreeWidgetItem* item) const {
    QRect row = RowRect(item);
    if (row.isEmpty()) return {};
    // Counted from the row's left edge and not from the item's, so the strips line up at every
    // depth of the tree.
    row.setLeft(row.left() + kStatusStripOffset);
    return row;
}

QRect ChannelTreeWidget::CheckBoxRect(const QTreeWidgetItem* item) const {
    QModelIndex index = indexFromItem(item);
    if (!index.isValid()) return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    // Fills the option as for painting, so the box is hit where it is drawn. Without this step the
    // style would not know that the item has a check box.
    static_cast<const ChannelItemDelegate*>(itemDelegate())->InitOption(&option, index);
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

QTreeWidgetItem* ChannelTreeWidget::CheckBoxHit(const QPoint& position) const {
    QTreeWidgetItem* item = itemAt(position);
    return item && CheckBoxRect(item).contains(position) ? item : nullptr;
}

void ChannelTreeWidget::mousePressEvent(QMouseEvent* event) {
    // Any new press, with whatever button, ends an earlier one that is still waiting for its
    // release.
    pressedCheckBox_ = nullptr;
    if (event->button() == Qt::LeftButton) {
        if (QTreeWidgetItem* item = CheckBoxHit(event->position().toPoint())) {
            // A press on a box neither selects nor toggles; the release decides.
            pressedCheckBox_ = item;
            setFocus(Qt::MouseFocusReason);
            event->accept();
            return;
        }
    }
    QTreeWidget::mousePressEvent(event);
}

// A double click on a box is a second click on it; elsewhere it expands or collapses.
void ChannelTreeWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && CheckBoxHit(event->position().toPoint())) {
        // Qt sends press, release, double click, release. Taken as a press, the third event lets
        // the second release report a click of its own.
        mousePressEvent(event);
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void ChannelTreeWidget::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidgetItem* pressed = pressedCheckBox_;
    // Cleared before the model is called, so no old press is left if the call leads back into this
    // widget.
    pressedCheckBox_ = nullptr;
    QPoint position = event->position().toPoint();
    if (event->button() != Qt::LeftButton) {
        QTreeWidget::mouseReleaseEvent(event);
        return;
    }
    if (pressed) {
        event->accept();
        // A press dragged off its box and released elsewhere is dropped without a click.
        if (model_ && CheckBoxHit(position) == pressed) model_->OnTreeClick(NodeOf(pressed), true);
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
    // A click beside a box: the model is told, and leaves it to the tree.
    if (QTreeWidgetItem* item = itemAt(position); item && model_) model_->OnTreeClick(NodeOf(item), false);
}

void ChannelTreeWidget::keyPressEvent(QKeyEvent* event) {
    Qt::KeyboardModifiers modifiers = event->modifiers();
    // The model hears of the key before the tree acts on it.
    if (uint32_t key = VirtualKeyOf(event->key()); key && model_)
        model_->OnTreeKeyDown(key, modifiers & Qt::ControlModifier, modifiers & Qt::ShiftModifier);
    // Space with Control or Alt goes on to the tree; Shift makes no difference.
    if (event->key() == Qt::Key_Space && !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
        // As a click on the selected item's box.
        if (QTreeWidgetItem* item = currentItem(); item && model_) model_->OnTreeClick(NodeOf(item), true);
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void ChannelTreeWidget::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QTreeWidget::drawRow(painter, option, index);
    const QTreeWidgetItem* item = itemFromIndex(index);
    // Drawn after the base row, since its white ground has to cover what lies beneath, such as the
    // end of a long item text.
    DrawStatusStrip(painter, item);
    // Paintings that the throttle did not ask for, as after scrolling, are reported here as well.
    throttle_.OnPainted(item, RowLook(item));
}

void ChannelTreeWidget::DrawStatusStrip(QPainter* painter, const QTreeWidgetItem* item) const {
    const TreeNode* node = NodeOf(item);
    const ChannelRecord* channel = node ? node->Channel() : nullptr;
    if (!channel) return;
    QRect strip = StatusStripRect(item);
    if (strip.isEmpty()) return;
    ChannelStatus status = CTIRMDlg::ChannelStatusOf(*channel);
    // The same painter goes on to other rows, so pen and font are put back afterwards.
    painter->save();
    painter->fillRect(strip, Qt::white);
    painter->setPen(ToQColor(status.colour));
    painter->setFont(font());
    painter->drawText(strip, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QString::fromStdString(status.text));
    painter->restore();
}

}  // namespace tirm_ui
