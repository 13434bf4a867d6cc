/*
 * Owns one entry per key and counts its views: Open makes or joins an entry, and the last Close,
 * or a Take at any count, removes it and hands it to the caller.
 */
#include "live_view/signal_views.h"

SignalViews::Entry& SignalViews::Open(uint32_t key) {
    std::unique_ptr<Entry>& entry = entries_[key];
    if (!entry) entry = std::make_unique<Entry>();
    ++entry->views;
    return *entry;
}

std::unique_ptr<SignalViews::Entry> SignalViews::Close(uint32_t key) {
    auto it = entries_.find(key);
    // The missing key is tested first, so the count drops only on an existing entry.
    if (it == entries_.end() || --it->second->views > 0) return nullptr;
    return Take(key);
}

std::unique_ptr<SignalViews::Entry> SignalViews::Take(uint32_t key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    std::unique_ptr<Entry> entry = std::move(it->second);
    entries_.erase(it);
    return entry;
}

SignalViews::Entry* SignalViews::Find(uint32_t key) {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second.get();
}

std::vector<uint32_t> SignalViews::Keys() const {
    // The keys are copied, so a caller can remove entries while walking them.
    std::vector<uint32_t> keys;
    keys.reserve(entries_.size());
    for (const auto& [key, entry] : entries_) keys.push_back(key);
    return keys;
}
