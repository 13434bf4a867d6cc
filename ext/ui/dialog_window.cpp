/*
 * Builds the calibration window from the template table and links Qt to the model in both
 * directions. Calls from the model's side reach the tree, the controls, the timers and the message
 * boxes; clicks, timer ticks and posted events go back to the model. model_ may be null, before
 * SetModel and again at the end, so handlers check it before each use. EndDialog sets ended_,
 * after which timers are refused, message boxes are answered in the negative and board messages
 * are dropped. Live signal views are child windows that call back through this window.
 */
#include "dialog_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyleFactory>

#include "channel_tree_widget.h"
#include "dialog_events.h"
#include "dialog_template.h"
#include "qt_dialog_poster.h"
#include "reference_validator.h"
#include "live_view/signal_view_text.h"
#include "signal_window.h"
#include "step_line.h"
#include "summary_box.h"
#include "dialog/step_line_fit.h"
#include "dialog/tirm_dialog.h"
#include "tree_menu.h"

namespace tirm_ui {

namespace {

QRect GeometryOf(const ControlTemplate& c) {
    PixelRect r = ToPixels(c.place);
    return QRect(r.x, r.y, r.width, r.height);
}

}  // namespace

// The size is in pixels, not points, because the controls have fixed pixel places: a point size
// would grow with the screen's DPI setting and overflow them. The style hint guides the substitute
// when the family is not installed.
QFont DialogFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    // DejaVu Sans is wider than the template's font; at 85 % every text fits its control.
    font.setStretch(85);
    return font;
}

void ApplyDialogLook(QApplication& app) {
    // create returns null for a style that Qt does not have; the application then keeps its
    // default. setStyle takes ownership of the new style.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows"))) app.setStyle(style);
    app.setFont(DialogFont());
}

DialogWindow::DialogWindow() : QWidget(nullptr), boxes_(this) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromUtf8(kDialogCaption));
    setFont(DialogFont());
    // 552 x 298 units become 828 x 484 pixels: 298 * 1.625 is 484.25, rounded down.
    PixelRect client = ToPixels(kDialogSize);
    // The template's size is the smallest; a larger window gives the tree the room.
    setMinimumSize(client.width, client.height);
    resize(client.width, client.height);
    // Comes after resize, because resize_ captures the children's places against the template's
    // size.
    BuildControls();
}

// The live views have to go here, while the members still exist. QWidget would delete them as
// children only after this class's members are gone, and their callbacks read model_.
DialogWindow::~DialogWindow() {
    KillAllTimers();
    CloseSignalWindows();
}

void DialogWindow::BuildControls() {
    // The order of creation sets both tab order and stacking. The check boxes are children of the
    // window, not of the group box, and stay above it because they are made later.
    for (const ControlTemplate& c : DialogControls()) {
        QString text = QString::fromUtf8(c.text);
        QWidget* w = nullptr;
        switch (c.kind) {
            case ControlKind::Label:
                w = new QLabel(text, this);
                break;
            case ControlKind::GroupBox:
                w = new QGroupBox(text, this);
                break;
            case ControlKind::CheckBox:
                w = new QCheckBox(text, this);
                break;
            case ControlKind::Edit: {
                auto* edit = new QLineEdit(this);
                edit->setValidator(new ReferenceValidator(edit));
                w = edit;
                break;
            }
            case ControlKind::Tree:
                w = tree_ = new ChannelTreeWidget(this);
                break;
            case ControlKind::PushButton: {
                auto* button = new QPushButton(text, this);
                button->setAutoDefault(false);
                w = button;
                break;
            }
        }
        w->setGeometry(GeometryOf(c));
        // An explicit hide is needed: a child that was merely never shown would appear together
        // with the window.
        if (!c.visible) w->hide();
        w->setEnabled(c.enabled);
        // Static texts without an id get no entry, so the calls that take an id cannot reach them.
        if (c.id != kNoControlId) controls_[c.id] = w;
    }
    // The model is looked up at each click, not when connecting, so a button does nothing before
    // SetModel or after SetModel(nullptr). The id must belong to a push button of the template:
    // at() throws for an unknown one, and the static_cast checks nothing.
    auto connectButton = [this](int id, void (*handler)(CTIRMDlg&)) {
        connect(static_cast<QPushButton*>(controls_.at(id)), &QPushButton::clicked, this, [this, handler] {
            if (model_) handler(*model_);
        });
    };
    stepLine_ = CreateStepLine(this);
    // Must follow the creation of all the controls and of the step line, which is not in the
    // template: Capture records the places the children have now, and Apply works from that
    // record.
    resize_.Capture(this, tree_, stepLine_);
    connect(tree_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { OpenSignalWindow(ChannelTreeWidget::NodeOf(item)); });
    AttachTreeMenu(tree_, [this] {
        if (model_) model_->OnEraseCommand();
    });
    connectButton(IDC_CALIBRATE, [](CTIRMDlg& model) { model.OnCalibrateButton(); });
    connectButton(IDC_OSCILLOGRAMS, [](CTIRMDlg& model) { model.OnOscillogramsButton(); });
    connectButton(IDC_STOP, [](CTIRMDlg& model) { model.OnStopButton(); });
}

void DialogWindow::CentreOnScreen() {
    // center() of an available area of 1920 x 1080 at the origin is (959, 539); less half of 828 x
    // 484, the window goes to (545, 297).
    if (QScreen* s = screen()) move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

// The tree keeps its own copy of the pointer, so both change together. Pass null before the model
// is destroyed, as DialogSession::RunLoop does.
void DialogWindow::SetModel(CTIRMDlg* model) {
    model_ = model;
    tree_->SetModel(model);
}

// Null for an unknown id. The callers below accept that: qobject_cast of null is null, so reads
// give an empty text or false and writes do nothing.
QWidget* DialogWindow::Control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void DialogWindow::InsertItem(TreeNode* item, TreeNode* parent, const std::string& text, bool bold) {
    tree_->InsertItem(item, parent, text, bold);
}
void DialogWindow::InsertItemBefore(TreeNode* item, TreeNode* parent, TreeNode* before,
                                    const std::string& text, bool bold) {
    tree_->InsertItem(item, parent, text, bold, before);
}
void DialogWindow::DeleteItem(TreeNode* item) {
    tree_->DeleteItem(item);
}
void DialogWindow::SetItemCheck(TreeNode* item, bool checked) {
    tree_->SetItemCheck(item, checked);
}
bool DialogWindow::ItemCheck(const TreeNode* item) const {
    return tree_->ItemCheck(item);
}
void DialogWindow::SelectItem(TreeNode* item) {
    tree_->SelectItem(item);
}
void DialogWindow::RedrawItem(TreeNode* item) {
    tree_->RedrawItem(item);
}

MessageAnswer DialogWindow::ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                                        MessageButtons buttons) {
    // Once the dialog has to close, nobody may be kept waiting for an answer.
    if (ended_ || (model_ && model_->ClosePending())) return NegativeAnswer(buttons);
    return boxes_.Show(text, caption, icon, buttons);
}

MessageAnswer DialogWindow::ShowCautiousMessage(const std::string& text, const std::string& caption,
                                                MessageIcon icon, MessageButtons buttons) {
    // Keep this test the same as in ShowMessage; the two methods differ only in the last argument
    // to Show.
    if (ended_ || (model_ && model_->ClosePending())) return NegativeAnswer(buttons);
    return boxes_.Show(text, caption, icon, buttons, true);
}

void DialogWindow::SetTimer(uint32_t id, uint32_t milliseconds) {
    // Setting an id again replaces its timer. The old one is killed even when the dialog has ended
    // and no new one starts.
    KillTimer(id);
    if (ended_) return;
    // startTimer takes an int, so larger values are cut to INT32_MAX; 4294967295 would otherwise
    // turn negative.
    int timer = startTimer(static_cast<int>(std::min<uint32_t>(milliseconds, INT32_MAX)));
    // Zero means that Qt could not start the timer. The id then has no entry, and killing it later
    // does nothing.
    if (timer == 0) return;
    timerOfId_[id] = timer;
    idOfTimer_[timer] = id;
}

void DialogWindow::KillTimer(uint32_t id) {
    auto it = timerOfId_.find(id);
    if (it == timerOfId_.end()) return;
    killTimer(it->second);
    // Both maps must lose the pair, and this one first: the key is read through the iterator that
    // the next line invalidates.
    idOfTimer_.erase(it->second);
    timerOfId_.erase(it);
}

void DialogWindow::KillAllTimers() {
    for (const auto& [id, timer] : timerOfId_) killTimer(timer);
    timerOfId_.clear();
    idOfTimer_.clear();
}

// Translates Qt's timer number back to the model's id. Qt timers repeat, so the model is called at
// each interval until KillTimer. Numbers not in the map were not started by SetTimer and go to the
// base class.
void DialogWindow::timerEvent(QTimerEvent* event) {
    auto it = idOfTimer_.find(event->timerId());
    if (it == idOfTimer_.end()) return QWidget::timerEvent(event);
    if (model_) model_->OnTimer(it->second);
}

std::string DialogWindow::ControlText(int id) const {
    QWidget* w = Control(id);
    QString text;
    // Check boxes and push buttons are both QAbstractButton, so one branch serves them. A control
    // of another kind, such as the tree, gives an empty text.
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        text = edit->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        text = button->text();
    else if (auto* label = qobject_cast<QLabel*>(w))
        text = label->text();
    return text.toStdString();
}

void DialogWindow::SetControlText(int id, const std::string& text) {
    QWidget* w = Control(id);
    QString value = QString::fromStdString(text);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(value);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(value);
    else if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(value);
}

bool DialogWindow::ControlChecked(int id) const {
    auto* box = qobject_cast<QCheckBox*>(Control(id));
    return box && box->isChecked();
}

void DialogWindow::SetControlChecked(int id, bool checked) {
    if (auto* box = qobject_cast<QCheckBox*>(Control(id))) box->setChecked(checked);
}

void DialogWindow::ShowControl(int id, bool visible) {
    if (QWidget* w = Control(id)) w->setVisible(visible);
}

void DialogWindow::EnableControl(int id, bool enabled) {
    if (QWidget* w = Control(id)) w->setEnabled(enabled);
}

void DialogWindow::EndDialog() {
    if (ended_) return;
    // Set before the rest, so that a call coming back in from one of the steps below returns at
    // once and cannot start a timer again. onEnded_ is last because the session uses it to leave
    // the event loop.
    ended_ = true;
    KillAllTimers();
    CloseSignalWindows();
    hide();
    if (onEnded_) onEnded_();
}

void DialogWindow::CloseDialog() {
    if (ended_) return;
    if (!model_) return EndDialog();
    // With a model, the window does not end itself here but leaves the decision to OnCloseDlg.
    // model_ is used again right after, so the model must outlive that call.
    model_->OnCloseDlg();
    // Asked from inside a message box: the model closes when the handler that asked returns.
    if (model_->ClosePending()) boxes_.EndAll();
}

bool DialogWindow::event(QEvent* event) {
    OrderAfterPosts();  // some of the events come from other threads
    // The switch is on int because the private event types are not enumerators of QEvent::Type.
    // Once the dialog has ended, board messages and exchange errors are still consumed, but
    // without effect.
    switch (static_cast<int>(event->type())) {
        case kCloseDlgEvent:
            CloseDialog();
            return true;
        case kBoardMessagesEvent:
            if (model_ && !ended_) model_->OnBoardMessages();
            return true;
        case kExchangeErrorEvent:
            if (model_ && !ended_) model_->ShowExchangeError();
            return true;
        case kEndSessionEvent:
            // Open message boxes are ended first, then the dialog, without asking the model.
            boxes_.EndAll();
            EndDialog();
            return true;
        default:
            return QWidget::event(event);
    }
}

void DialogWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    boxes_.WatchKeys();
    // SetModel must come before the first show, or the model misses this call, which loads the
    // settings.
    if (model_ && !ended_) model_->OnShowWindow();
}

// The close button and the system menu's Close leave the dialog open.
void DialogWindow::closeEvent(QCloseEvent* event) {
    // An ignored close event makes close() fail, which is why EndDialog uses hide() instead.
    event->ignore();
}

void DialogWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The resize in the constructor does not get here too early: Qt holds back the event of a
    // hidden widget until it is shown, and by then the places have been captured.
    resize_.Apply(event->size());
}

// Double-click or Enter on a channel row: a new live view of the channel.
void DialogWindow::OpenSignalWindow(TreeNode* node) {
    // Board and mezzanine rows have no channel record, so activating them opens nothing.
    const ChannelRecord* channel = node ? node->Channel() : nullptr;
    if (!model_ || !channel) return;
    // Copied as plain values because the callbacks below live as long as the window, while the
    // tree item and its record may go earlier.
    const uint32_t board = channel->board, address = TirmChannelAddress(channel->AddressWord());
    // The model has to agree first; if it refuses, no window is made. Each accepted open is
    // matched by CloseSignalView from the window's callback, unless the window was detached.
    if (!model_->OpenSignalView(board, address)) return;
    // The window must be a direct child of this one, since both closing methods find the views
    // through findChildren. After the model is gone, the snapshot callback returns an empty
    // snapshot.
    auto* window = new SignalWindow(
        this, board, address, SignalViewTitle(board, channel->mezzanine, channel->number),
        [this, board, address] {
            return model_ ? model_->SignalViewSnapshot(board, address) : SignalSnapshot{};
        },
        [this, board, address] {
            if (model_) model_->CloseSignalView(board, address);
        },
        [this](unsigned milliseconds) {
            if (model_) model_->SetSignalViewTimeBase(milliseconds);
        });
    window->show();
}

// The channel's item is gone: its views close, and the model, whose side has ended, is not told.
void DialogWindow::CloseSignalViewsOf(uint32_t board, uint32_t address) {
    // findChildren returns a list of its own, so windows may close during the loop. Several views
    // can match, because OpenSignalWindow makes a new one each time.
    for (SignalWindow* window : findChildren<SignalWindow*>(Qt::FindDirectChildrenOnly)) {
        if (!window->Shows(board, address)) continue;
        window->Detach();
        window->close();
    }
}

// The views end with the dialog; the model has ended its side already.
void DialogWindow::CloseSignalWindows() {
    for (SignalWindow* window : findChildren<SignalWindow*>(Qt::FindDirectChildrenOnly)) {
        // Detach comes first so that the deletion does not report to the model. The views are
        // deleted here rather than closed, so none is left when this method returns.
        window->Detach();
        delete window;
    }
}

void DialogWindow::ShowStepLine(const std::string& text) {
    const QFontMetrics metrics(stepLine_->font());
    // Words are measured in the label's own font against its width at the time of this call.
    const std::string fitted = FitStepLineWords(text, stepLine_->width(), [&](const std::string& word) {
        return metrics.horizontalAdvance(QString::fromStdString(word));
    });
    // When the text fits unchanged, the empty tool tip below also removes the one left by an
    // earlier, longer text.
    stepLine_->setText(QString::fromStdString(fitted));
    // The whole text, the report's path in full among it, where the line had to shorten it.
    stepLine_->setToolTip(fitted == text ? QString() : QString::fromStdString(text));
}

void DialogWindow::ShowCalibrationSummary(const std::string& text, const std::string& caption) {
    ShowSummaryBox(this, QString::fromStdString(text), QString::fromStdString(caption));
}

}  // namespace tirm_ui
