/*
 * Drives the dialog by running small lambdas on the application object's thread and handing plain
 * values back to the test thread. The helpers in the unnamed namespace that look up widgets run
 * only inside such lambdas, and widget pointers stay on that side. Clicks on the tree and the
 * window's controls are queued once more, so their true means the click is scheduled, and a caller
 * has to wait for its effect. The driver's methods must be called from another thread than the
 * dialog's, which would otherwise block waiting for itself.
 */
#include "dialog_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <thread>

#include "channel_item_delegate.h"

namespace tirm_e2e {

namespace {

// Compared whole with the window title: if the two differ in one character, no lookup finds the
// dialog.
constexpr const char* kDialogCaption = "Калибровка TIRM 1.0.11.1190";
constexpr auto kPollPeriod = std::chrono::milliseconds(20);

// Held by the test thread across each post and taken first by the posted function. Qt's own
// event queue is not instrumented, so this is the order between the two threads that the
// ThreadSanitizer sees: what the test thread made for the function comes before its run.
std::mutex g_postOrder;

// --- On the dialog thread ---

QWidget* DialogWindow() {
    // Top-level widgets include hidden windows and message boxes, so both visibility and caption
    // are checked.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QString::fromUtf8(kDialogCaption)) return w;
    return nullptr;
}

QTreeWidget* DialogTree() {
    QWidget* window = DialogWindow();
    return window ? window->findChild<QTreeWidget*>() : nullptr;
}

// The number in "[n] ..."; -1 when the text does not begin so.
int LeadingNumber(const QString& text) {
    if (!text.startsWith('[')) return -1;
    qsizetype close = text.indexOf(']');
    bool ok = false;
    // "[12] x" has close = 3, so mid(1, 2) gives "12". For "[]" close is 1, and without a bracket
    // it is -1; the test of close below rejects both.
    int number = text.mid(1, close - 1).toInt(&ok);
    return close > 1 && ok ? number : -1;
}

// Goes by the number in the text, not by position, so gaps in the numbering do no harm; the first
// of two equal numbers wins.
QTreeWidgetItem* ChildNumbered(QTreeWidgetItem* parent, int number) {
    for (int i = 0; i < parent->childCount(); ++i)
        if (LeadingNumber(parent->child(i)->text(0)) == number) return parent->child(i);
    return nullptr;
}

QTreeWidgetItem* FindItem(QTreeWidget& tree, const ItemPath& path) {
    // The invisible root is the parent of the top-level items, so one search serves all levels.
    // {1, 0, 3} goes down three levels, {1, -1, -1} stops at the board, and a miss at one level
    // stays null. A channel needs its mezzanine set, or its number is sought among the board's
    // children.
    QTreeWidgetItem* item = ChildNumbered(tree.invisibleRootItem(), path.board);
    if (item && path.mezzanine >= 0) item = ChildNumbered(item, path.mezzanine);
    if (item && path.channel >= 0) item = ChildNumbered(item, path.channel);
    return item;
}

// The option a tree item is painted with, built as the item views build it, so that the style
// places the check box where the tree's own hit test looks for it.
class OptionProbe : public QStyledItemDelegate {
  public:
    QStyleOptionViewItem OptionFor(QTreeWidget& tree, QTreeWidgetItem* item) const {
        QStyleOptionViewItem option;
        option.initFrom(&tree);
        option.state &= ~QStyle::State_HasFocus;
        option.font = tree.font();
        int icon = tree.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &tree);
        option.decorationSize = tree.iconSize().isValid() ? tree.iconSize() : QSize(icon, icon);
        option.decorationPosition = QStyleOptionViewItem::Left;
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        option.textElideMode = tree.textElideMode();
        option.widget = &tree;
        // In viewport coordinates, and so is the check box found from it; that is why clicks go to
        // the viewport and not to the tree.
        option.rect = tree.visualItemRect(item);
        // Protected in the base class, hence the subclass. It adds what the model holds for the
        // item, check state included, and may replace the font and icon size, so it runs after the
        // defaults are set.
        initStyleOption(&option, tree.indexFromItem(item));
        return option;
    }
};

QRect CheckBoxRect(QTreeWidget& tree, QTreeWidgetItem* item) {
    QStyleOptionViewItem option = OptionProbe().OptionFor(tree, item);
    return tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &tree);
}

// Only items on the third level make rows; a board or mezzanine without children adds none.
std::vector<ChannelRow> ReadChannels() {
    std::vector<ChannelRow> rows;
    QTreeWidget* tree = DialogTree();
    if (!tree) return rows;
    for (int b = 0; b < tree->topLevelItemCount(); ++b) {
        QTreeWidgetItem* board = tree->topLevelItem(b);
        for (int m = 0; m < board->childCount(); ++m) {
            QTreeWidgetItem* mezzanine = board->child(m);
            for (int c = 0; c < mezzanine->childCount(); ++c) {
                QTreeWidgetItem* channel = mezzanine->child(c);
                ChannelRow row;
                row.board = static_cast<uint32_t>(LeadingNumber(board->text(0)));
                row.mezzanine = static_cast<uint32_t>(LeadingNumber(mezzanine->text(0)));
                row.channel = static_cast<uint32_t>(LeadingNumber(channel->text(0)));
                // A partly checked item counts as checked.
                row.checked = channel->checkState(0) != Qt::Unchecked;
                row.status = channel->data(0, tirm_ui::kStatusTextRole).toString().toStdString();
                rows.push_back(std::move(row));
            }
        }
    }
    return rows;
}

QAbstractButton* ButtonOfText(const QString& text) {
    QWidget* window = DialogWindow();
    if (!window) return nullptr;
    // The texts must be equal, including any '&' that marks a shortcut key. Hidden and disabled
    // buttons are found too, so callers check for that.
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

// A check box takes a click on its indicator or its text; a push button anywhere.
QPoint ClickPoint(const QAbstractButton& button) {
    if (qobject_cast<const QCheckBox*>(&button)) return QPoint(6, button.height() / 2);
    return button.rect().center();
}

}  // namespace

bool PostToDialogThread(std::function<void()> function) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    // Held until the post is made. The posted function takes and frees the lock before its real
    // work, so that work may itself post or run a nested event loop without blocking other posts.
    std::lock_guard order(g_postOrder);
    // Queued even when called on the application's own thread: a direct call would lock
    // g_postOrder twice on one thread. True means queued, not yet run.
    return QMetaObject::invokeMethod(
        app,
        [function = std::move(function)] {
            { std::lock_guard order(g_postOrder); }
            function();
        },
        Qt::QueuedConnection);
}

bool DialogDriver::WaitForWindow(uint32_t timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // Before the application object exists the look fails at once and counts as not shown yet.
        // A look has its own limit of 1000 ms, so one begun just before the deadline can overrun
        // it by about a second.
        if (OnDialogThread<bool>([] { return DialogTree() != nullptr; }, 1000).value_or(false)) return true;
        std::this_thread::sleep_for(kPollPeriod);
    }
    return false;
}

std::vector<ChannelRow> DialogDriver::Channels() {
    return OnDialogThread<std::vector<ChannelRow>>(ReadChannels).value_or(std::vector<ChannelRow>{});
}

bool DialogDriver::ClickTreeCheckBox(const ItemPath& path) {
    return OnDialogThread<bool>([path] {
               QTreeWidget* tree = DialogTree();
               QTreeWidgetItem* item = tree ? FindItem(*tree, path) : nullptr;
               if (!item) return false;
               // Scrolling also opens collapsed parents; without it the item could have no visible
               // rectangle to click.
               tree->scrollToItem(item);
               QRect box = CheckBoxRect(*tree, item);
               if (box.isEmpty()) return false;
               QPointer<QWidget> viewport = tree->viewport();
               // The click runs after this lambda has returned, so the result reaches the test
               // thread even if the click opens a modal box. With the viewport as context, the
               // timer is dropped if the viewport is destroyed first.
               QTimer::singleShot(0, viewport, [viewport, at = box.center()] {
                   QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
               });
               return true;
           })
        .value_or(false);
}

bool DialogDriver::ClickControl(const std::string& text) {
    return OnDialogThread<bool>([text] {
               QPointer<QAbstractButton> button = ButtonOfText(QString::fromStdString(text));
               if (!button || !button->isVisible() || !button->isEnabled()) return false;
               QTimer::singleShot(0, button, [button] {
                   QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, ClickPoint(*button));
               });
               return true;
           })
        .value_or(false);
}

std::optional<bool> DialogDriver::ControlChecked(const std::string& text) {
    // The outer optional tells whether the thread answered, the inner one whether there is such a
    // check box; value_or folds both failures into nothing. A push button with that text fails the
    // cast and gives nothing too.
    return OnDialogThread<std::optional<bool>>([text]() -> std::optional<bool> {
               auto* box = qobject_cast<QCheckBox*>(ButtonOfText(QString::fromStdString(text)));
               if (!box) return std::nullopt;
               return box->isChecked();
           })
        .value_or(std::nullopt);
}

static QMessageBox::StandardButton StandardButtonOf(BoxButton button) {
    switch (button) {
        case BoxButton::Cancel:
            return QMessageBox::Cancel;
        case BoxButton::Yes:
            return QMessageBox::Yes;
        case BoxButton::No:
            return QMessageBox::No;
        case BoxButton::Ok:
            break;
    }
    return QMessageBox::Ok;
}

std::optional<ShownBox> DialogDriver::AnswerBox(BoxButton boxButton, uint32_t timeoutMs) {
    QMessageBox::StandardButton button = StandardButtonOf(boxButton);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // The box runs its own loop on the dialog thread, which serves the posted look too.
        auto seen = OnDialogThread<std::optional<ShownBox>>([button]() -> std::optional<ShownBox> {
            // Another kind of modal widget fails the cast, and the polling goes on until a message
            // box comes or the time is up.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return std::nullopt;
            // The texts are copied before the press, while the box is surely still open.
            ShownBox shown{box->windowTitle().toStdString(), box->text().toStdString()};
            // Pressing a box's button only ends its loop, so the press can be made right here.
            if (QAbstractButton* b = box->button(button)) QTest::mouseClick(b, Qt::LeftButton);
            return shown;
        });
        // First whether the thread answered, then whether it saw a box.
        if (seen && *seen) return *seen;
        std::this_thread::sleep_for(kPollPeriod);
    }
    return std::nullopt;
}

// True for a modal widget of another kind as well; a dialog thread that does not answer reads as
// false.
bool DialogDriver::BoxOpen() {
    return OnDialogThread<bool>([] { return QApplication::activeModalWidget() != nullptr; }).value_or(false);
}

std::vector<ShownBox> DialogDriver::SummaryBoxes() {
    return OnDialogThread<std::vector<ShownBox>>([] {
               std::vector<ShownBox> boxes;
               QWidget* window = DialogWindow();
               if (!window) return boxes;
               // Found by object name among the window's descendants; the visibility test leaves
               // out boxes that are closed but not yet deleted.
               for (QMessageBox* box : window->findChildren<QMessageBox*>(QStringLiteral("calibrationSummary")))
                   if (box->isVisible())
                       boxes.push_back(ShownBox{box->windowTitle().toStdString(), box->text().toStdString()});
               return boxes;
           })
        .value_or(std::vector<ShownBox>{});
}

// A missing window, a missing label, an empty label and a time-out all give the same empty string.
std::string DialogDriver::StepLine() {
    return OnDialogThread<std::string>([] {
               QWidget* window = DialogWindow();
               QLabel* line = window ? window->findChild<QLabel*>(QStringLiteral("stepLine")) : nullptr;
               return line ? line->text().toStdString() : std::string();
           })
        .value_or(std::string());
}

bool DialogDriver::SaveTreePicture(const std::string& path) {
    return OnDialogThread<bool>([path] {
               QTreeWidget* tree = DialogTree();
               if (!tree) return false;
               QString file = QString::fromStdString(path);
               // Saving does not create folders, so missing ones are made first; existing ones are
               // no error.
               QDir().mkpath(QFileInfo(file).absolutePath());
               return tree->grab().toImage().save(file, "PNG");
           })
        .value_or(false);
}

}  // namespace tirm_e2e
