/*
 * Sits between a view and the model: each step ends in Take or leaves the screen alone, and a
 * snapshot that reports the channel gone drops both callbacks, so later steps ask nothing more.
 */
#include "live_view/live_signal.h"

#include <utility>

#include "live_view/time_base.h"

LiveSignal::LiveSignal(std::function<SignalSnapshot()> snapshot, std::function<void(unsigned)> setTimeBase)
    : snapshot_(std::move(snapshot)), setTimeBase_(std::move(setTimeBase)) {}

LiveSignal::Change LiveSignal::Take() {
    if (!snapshot_) return Change::None;
    SignalSnapshot shot = snapshot_();
    if (shot.channelGone) {
        Detach();
        return Change::ChannelGone;
    }
    if (frozen_) return Change::None;
    shown_ = std::move(shot);
    return Change::Shown;
}

LiveSignal::Change LiveSignal::ChooseTimeBase(unsigned milliseconds) {
    if (setTimeBase_) setTimeBase_(ValidTimeBaseMs(milliseconds));
    // Take keeps no snapshot while frozen_ is set, so the flag is lifted for this one call and
    // then put back.
    const bool frozen = frozen_;
    frozen_ = false;
    const Change change = Take();
    frozen_ = frozen;
    return change;
}

LiveSignal::Change LiveSignal::SetFrozen(bool frozen) {
    frozen_ = frozen;
    return frozen ? Change::None : Take();
}

void LiveSignal::Detach() {
    snapshot_ = nullptr;
    setTimeBase_ = nullptr;
}
