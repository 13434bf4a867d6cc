#include "box_key_filter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace tirm_ui {

namespace {

bool IsKeyEvent(QEvent::Type type) {
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

}  // namespace

BoxKeyFilter::BoxKeyFilter() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

BoxKeyFilter::~BoxKeyFilter() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void BoxKeyFilter::Guard(QWidget* box) {
    std::set<int>& held = heldAt_[box];
    held.clear();
    for (const auto& [key, state] : keys_)
        if (state.down) held.insert(key);
}

void BoxKeyFilter::Release(QWidget* box) {
    heldAt_.erase(box);
}

// A key event is offered to each widget on its way up to the window; the state does not mind.
bool BoxKeyFilter::eventFilter(QObject* receiver, QEvent* event) {
    if (!IsKeyEvent(event->type())) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const bool repeat = IsRepeat(key);
    if (!repeat) Track(key);
    if (key.type() == QEvent::KeyRelease) return false;
    const std::set<int>* held = HeldKeysOf(receiver);
    if (!held || !(repeat || held->count(key.key()))) return false;
    // An accepted override keeps the key from being taken as a shortcut as well.
    event->accept();
    return true;
}

bool BoxKeyFilter::IsRepeat(const QKeyEvent& key) const {
    if (key.isAutoRepeat()) return true;
    if (key.type() == QEvent::KeyRelease || key.timestamp() == 0) return false;
    auto it = keys_.find(key.key());
    return it != keys_.end() && !it->second.down && it->second.releasedAt == key.timestamp();
}

void BoxKeyFilter::Track(const QKeyEvent& key) {
    KeyState& state = keys_[key.key()];
    if (key.type() == QEvent::KeyPress) {
        state.down = true;
    } else if (key.type() == QEvent::KeyRelease) {
        state = KeyState{false, key.timestamp()};
        for (auto& [box, held] : heldAt_) held.erase(key.key());
    }
}

// The keys held since its box opened, when the receiver lies in an open box.
const std::set<int>* BoxKeyFilter::HeldKeysOf(QObject* receiver) const {
    if (!receiver->isWidgetType()) return nullptr;
    auto it = heldAt_.find(static_cast<QWidget*>(receiver)->window());
    return it == heldAt_.end() ? nullptr : &it->second;
}

}  // namespace tirm_ui
