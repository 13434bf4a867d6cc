#pragma once
// What a signal window shows, apart from how it draws it: the snapshots it takes from the
// model, whether the operator has stopped the screen, and the time base the operator chooses.
// Both views (Qt and Win32) hold one and apply what each step reports.
#include <functional>

#include "live_view/signal_view_model.h"

class LiveSignal {
  public:
    // What a step asks of the view.
    enum class Change {
        None,         // the screen stays as it is
        Shown,        // a new snapshot is shown: repaint
        ChannelGone,  // the channel has left the tree: the window closes
    };

    // setTimeBase tells the model the operator's choice (it keeps it for every view); it may
    // be empty.
    LiveSignal(std::function<SignalSnapshot()> snapshot, std::function<void(unsigned)> setTimeBase);

    // Takes a new snapshot; a stopped screen keeps what it shows and only learns whether the
    // channel is gone. Nothing once detached.
    Change Take();
    // The operator's time base: the model keeps it, and a stopped screen too shows one
    // snapshot on it, then stays.
    Change ChooseTimeBase(unsigned milliseconds);
    // Running again takes a snapshot at once.
    Change SetFrozen(bool frozen);
    bool Frozen() const { return frozen_; }
    const SignalSnapshot& Shown() const { return shown_; }
    // The model has gone, or has ended its side of the view: nothing more is asked of it.
    void Detach();

  private:
    std::function<SignalSnapshot()> snapshot_;
    std::function<void(unsigned)> setTimeBase_;
    SignalSnapshot shown_;
    bool frozen_ = false;
};
