/*
 * Decides per row whether a change is painted now, later or not at all; OnChange marks a row as
 * waiting and TakeDue releases it.
 */
#include "repaint_throttle.h"

#include <algorithm>

namespace tirm_ui {

// A waiting row absorbs further changes into its one pending repaint. Example: repainted at 1000
// ms and changed at 1100, it gets Later; NextDueInMs then gives 150, and TakeDue returns it from
// 1250 on.
RepaintThrottle::Action RepaintThrottle::OnChange(const void* row, const std::string& look, uint64_t nowMs) {
    Row& r = rows_[row];
    if (r.waiting) return Action::None;
    if (r.everPainted && r.painted == look) return Action::None;
    if (TurnHasCome(r, nowMs)) {
        Repainting(r, nowMs);
        return Action::Now;
    }
    r.waiting = true;
    return Action::Later;
}

void RepaintThrottle::OnPainted(const void* row, const std::string& look) {
    Row& r = rows_[row];
    r.painted = look;
    r.everPainted = true;
}

std::vector<const void*> RepaintThrottle::TakeDue(uint64_t nowMs) {
    std::vector<const void*> due;
    for (auto& [row, r] : rows_) {
        if (!r.waiting || !TurnHasCome(r, nowMs)) continue;
        Repainting(r, nowMs);
        due.push_back(row);
    }
    return due;
}

int64_t RepaintThrottle::NextDueInMs(uint64_t nowMs) const {
    int64_t next = -1;
    for (const auto& [row, r] : rows_) {
        if (!r.waiting) continue;
        const int64_t wait =
            TurnHasCome(r, nowMs) ? 0 : static_cast<int64_t>(r.repaintedAtMs + kMinIntervalMs - nowMs);
        next = next < 0 ? wait : std::min(next, wait);
    }
    return next;
}

void RepaintThrottle::Forget(const void* row) {
    rows_.erase(row);
}

}  // namespace tirm_ui
