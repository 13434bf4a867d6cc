/*
 * Thins out repeated refusals by counting them under a lock. With result 5 at ticks 0, 300, 600
 * and 1200, the first gives {1, 5}, the next two are held, and the last gives {3, 5}.
 */
#include "core/offer_refusals.h"

OfferRefusals::Lines OfferRefusals::OnRefusal(int32_t result, uint32_t nowTick) {
    platform::LockGuard guard(lock_);
    const bool sameRun = windowOpen_ && result == heldResult_;
    // The unsigned difference stays right when the tick counter wraps past zero.
    if (sameRun && nowTick - windowStart_ < kWindowMs) {
        ++held_;
        return {};
    }
    Lines lines;
    if (sameRun)
        lines.now = {held_ + 1, result};  // the second is over: this line carries the ones held
    else {
        lines.held = TakeHeldLocked();  // another result: what was held goes out on its own
        lines.now = {1, result};
    }
    held_ = 0;
    heldResult_ = result;
    windowOpen_ = true;
    windowStart_ = nowTick;
    return lines;
}

OfferRefusals::Line OfferRefusals::TakeDue(uint32_t nowTick) {
    platform::LockGuard guard(lock_);
    if (!windowOpen_ || nowTick - windowStart_ < kWindowMs) return {};
    return TakeHeldLocked();
}

OfferRefusals::Line OfferRefusals::TakeRest() {
    platform::LockGuard guard(lock_);
    return TakeHeldLocked();
}

OfferRefusals::Line OfferRefusals::TakeHeldLocked() {
    Line line{held_, heldResult_};
    held_ = 0;
    // With the window closed, the next refusal is logged at once.
    windowOpen_ = false;
    return line;
}
