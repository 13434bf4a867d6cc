#pragma once
// The channels whose live signal view is open, each with its trace and the number of views
// open on it, and the tolerances the views judge the sine against. The dialog feeds every DATA
// reply of such a channel into its trace before the reply does what it does for the channel.
// The views keep a stream of their own on an idle channel (signal_view_dialog.cpp).
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "analysis/calibration_reference.h"
#include "live_view/signal_view_model.h"

class SignalViews {
  public:
    struct Entry {
        SignalTrace trace;
        int views = 0;
        bool streamsForViews = false;  // the views' own stream runs: the channel is idle
    };
    // The entry of board * 256 + address, made on first use.
    Entry& Open(uint32_t key);
    // One view fewer; the entry when it was the last (it is gone from here then).
    std::unique_ptr<Entry> Close(uint32_t key);
    // The entry, whatever its views (they end with it), or null.
    std::unique_ptr<Entry> Take(uint32_t key);
    Entry* Find(uint32_t key);
    bool Empty() const { return entries_.empty(); }
    std::vector<uint32_t> Keys() const;

    // dHz, dZero, dScale and PeakNoiseU as the settings gave them when a view last opened.
    CalibrationReference tolerances;
    // The screen every view shows, as the operator last chose it (the settings keep it).
    unsigned timeBaseMs = kDefaultTimeBaseMs;

  private:
    std::map<uint32_t, std::unique_ptr<Entry>> entries_;
};
