#pragma once
// A poster that only notes what was posted; the test then calls the handlers itself.
#include <algorithm>
#include <mutex>
#include <vector>

#include "dialog/dialog_poster.h"

class FakePoster : public DialogPoster {
  public:
    void Post(DialogEvent event) override {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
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
};
