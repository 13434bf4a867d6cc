/*
 * Counts the views open on each key: the first Open makes the entry, and the last Close hands it
 * to the caller.
 */
#include "signal_views.h"

SignalViews::Entry& SignalViews::Open(uint32_t key) {
    std::unique_ptr<Entry>& entry = entries_[key];
    if (!entry) entry = std::make_unique<Entry>();
    ++entry->views;
    return *entry;
}

std::unique_ptr<SignalViews::Entry> SignalViews::Close(uint32_t key) {
    auto it = entries_.find(key);
    if (it == entries_.end() || --it->second->views > 0) return nullptr;
    // Taken out before the erase, which would destroy the trace.
    std::unique_ptr<Entry> last = std::move(it->second);
    entries_.erase(it);
    return last;
}

SignalViews::Entry* SignalViews::Find(uint32_t key) {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second.get();
}
