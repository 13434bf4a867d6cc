#include "box_key_filter.h"

#include <QKeyEvent>
#include <QWidget>

namespace tirm_ui {

void BoxKeyFilter::Watch(QWindow* window) {
    if (!window || !watched_.insert(window).second) return;
    window->installEventFilter(this);
    // A destroyed window leaves the set, so that a later window at the same address gets its
    // filter installed.
    connect(window, &QObject::destroyed, this, [this](QObject* gone) { watched_.erase(gone); });
}

void BoxKeyFilter::Guard(QWidget* box) {
    box->winId();  // the box's window, made now so that its first key finds the filter
    QWindow* window = box->windowHandle();
    if (!window) return;
    Watch(window);
    std::set<int>& held = heldAt_[window];
    held.clear();
    for (const auto& [key, state] : keys_)
        if (state.down) held.insert(key);
}

void BoxKeyFilter::Release(QWidget* box) {
    QWindow* window = box->windowHandle();
    heldAt_.erase(window);
    for (auto& [key, state] : keys_)
        if (state.down && state.pressedOn == window) state = KeyState{};
}

bool BoxKeyFilter::eventFilter(QObject* receiver, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const bool repeat = IsRepeat(key);
    if (repeat)
        NoteHeld(key.key());
    else
        Track(key, receiver);
    if (type == QEvent::KeyRelease) return false;
    auto box = heldAt_.find(receiver);
    return box != heldAt_.end() && (repeat || box->second.count(key.key()) != 0);
}

bool BoxKeyFilter::IsRepeat(const QKeyEvent& key) const {
    if (key.isAutoRepeat()) return true;
    // A release at 500 followed by a press at 500 is a repeat, while a press at 530 is a new one.
    // Time 0 cannot be compared, as it also stands for no known release.
    if (key.type() == QEvent::KeyRelease || key.timestamp() == 0) return false;
    auto it = keys_.find(key.key());
    return it != keys_.end() && !it->second.down && it->second.releasedAt == key.timestamp();
}

// A repeat comes only while the key is held: it went down before every box that is open now,
// since no press of its own has come since.
void BoxKeyFilter::NoteHeld(int key) {
    keys_[key].down = true;
    for (auto& [box, held] : heldAt_) held.insert(key);
}

void BoxKeyFilter::Track(const QKeyEvent& key, QObject* window) {
    KeyState& state = keys_[key.key()];
    if (key.type() == QEvent::KeyPress) {
        state.down = true;
        state.pressedOn = window;
    } else {
        state = KeyState{false, key.timestamp()};
        for (auto& [box, held] : heldAt_) held.erase(key.key());
    }
}

}  // namespace tirm_ui
