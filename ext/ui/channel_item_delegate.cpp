/*
 * Paints a tree item in layers: the style draws it as if it were neither selected nor focused, a
 * partly checked box gets its own mark, and highlight and focus frame then go over the text area
 * alone. All layers work from the option that initStyleOption fills, so the node's colour reaches
 * both the text and the mark.
 */
#include "channel_item_delegate.h"

#include <QApplication>
#include <QPainter>

#include "qt_colour.h"
#include "dialog/tirm_dialog.h"
#include "dialog/tree_node.h"

namespace tirm_ui {

namespace {

QStyle* StyleOf(const QStyleOptionViewItem& option) {
    return option.widget ? option.widget->style() : QApplication::style();
}

}  // namespace

void ChannelItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    auto* node = reinterpret_cast<const TreeNode*>(index.data(kTreeNodeRole).value<quintptr>());
    // Set after the base call, which may itself change the Text colour. A node without a record
    // keeps the palette's colour.
    if (node && node->record)
        option->palette.setColor(QPalette::Text, ToQColor(CTIRMDlg::ItemTextColour(*node)));
}

void ChannelItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QStyle::State state = opt.state;
    // The style would otherwise draw its own selection and focus for the item; the copy in state
    // still decides about the label.
    opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    StyleOf(opt)->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    if (opt.checkState == Qt::PartiallyChecked) PaintPartialTick(painter, opt);
    if (state & (QStyle::State_Selected | QStyle::State_HasFocus)) PaintLabelState(painter, opt, state);
}

// The style's partly checked box is a dimmed tick, hard to tell from a full one: a filled square
// in the partial text colour instead, the look of the Win32 view.
void ChannelItemDelegate::PaintPartialTick(QPainter* painter, const QStyleOptionViewItem& option) {
    QStyle* style = StyleOf(option);
    const QRect place = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, option.widget);
    // The style draws its box of the indicator's size in the middle of that place.
    const int side = std::min({style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget),
                               style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget), place.width(),
                               place.height()});
    // Below 9 pixels the style's tick stays. At 9 the inner square is 9 - 2 * 3 = 3 pixels wide.
    if (side < 9) return;
    QRect frame(0, 0, side, side);
    frame.moveCenter(place.center());
    // The Base fill wipes the style's tick and leaves a one-pixel ring around the square.
    painter->fillRect(frame.adjusted(2, 2, -2, -2), option.palette.color(QPalette::Base));
    painter->fillRect(frame.adjusted(3, 3, -3, -3), option.palette.color(QPalette::Text));
}

void ChannelItemDelegate::PaintLabelState(QPainter* painter, const QStyleOptionViewItem& option,
                                          QStyle::State state) {
    QStyle* style = StyleOf(option);
    int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    QRect label = style->subElementRect(QStyle::SE_ItemViewItemText, &option, option.widget);
    // A text 40 pixels wide with a margin of 3 gives a label of 46, or less where the text area is
    // narrower.
    label.setWidth(std::min(label.width(), option.fontMetrics.horizontalAdvance(option.text) + 2 * margin));
    QPalette::ColorGroup group = state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    bool selected = state & QStyle::State_Selected;
    if (selected) {
        painter->save();
        // The highlight covers the text that the style has drawn, so the text is drawn again on
        // top.
        painter->fillRect(label, option.palette.brush(group, QPalette::Highlight));
        painter->setFont(option.font);
        painter->setPen(option.palette.color(group, QPalette::HighlightedText));
        painter->drawText(label.adjusted(margin, 0, -margin, 0), option.displayAlignment | Qt::TextSingleLine,
                          option.text);
        painter->restore();
    }
    if (state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = label;
        // Some styles leave the frame out without State_KeyboardFocusChange.
        focus.state = state | QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
    }
}

}  // namespace tirm_ui
