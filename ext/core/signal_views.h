#pragma once
// The channels whose live signal view is open, each with its trace and the number of views
// open on it. The dialog feeds every DATA reply of such a channel into its trace before the
// reply does what it does for the channel; a channel that was idle when its first view opened
// streams for the views, and stops when the last one closes (if still idle then).
#include <cstdint>
#include <map>
#include <memory>

#include "signal_view_model.h"

class SignalViews {
  public:
    struct Entry {
        SignalTrace trace;
        int views = 0;
        bool streamsForViews = false;  // the views started the channel's stream
    };
    // The entry of board * 256 + address, made on first use.
    Entry& Open(uint32_t key);
    // One view fewer; true when it was the last (the entry is gone then, the caller gets it).
    std::unique_ptr<Entry> Close(uint32_t key);
    Entry* Find(uint32_t key);
    bool Empty() const { return entries_.empty(); }
    // Ends every view (the dialog closes).
    void Clear() { entries_.clear(); }
    template <class Operation>
    void ForEach(Operation&& operation) {
        for (auto& [key, entry] : entries_) operation(key, *entry);
    }

  private:
    std::map<uint32_t, std::unique_ptr<Entry>> entries_;
};
