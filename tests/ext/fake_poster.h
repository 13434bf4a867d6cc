#pragma once
// A poster that only notes what was posted, and apart from it what the dialog asked to be told
// again later; the test then calls the handlers itself.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "dialog/dialog_poster.h"

class FakePoster : public DialogPoster {
  public:
    void Post(DialogEvent event) override {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    void PostAfter(DialogEvent event, uint32_t milliseconds) override {
        std::lock_guard<std::mutex> lock(mutex_);
        later_.push_back({event, milliseconds});
    }
    // The PostAfter calls so far: event and delay.
    std::vector<std::pair<DialogEvent, uint32_t>> Later() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return later_;
    }
    size_t LaterCount(DialogEvent event) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<size_t>(std::count_if(later_.begin(), later_.end(),
                                                 [event](const auto& call) { return call.first == event; }));
    }
    std::vector<DialogEvent> Events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    size_t Count(DialogEvent event) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<size_t>(std::count(events_.begin(), events_.end(), event));
    }

  private:
    mutable std::mutex mutex_;
    std::vector<DialogEvent> events_;
    std::vector<std::pair<DialogEvent, uint32_t>> later_;
};
