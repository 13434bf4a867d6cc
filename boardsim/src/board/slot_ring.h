#pragma once
// A first-in first-out queue on a ring of slots that are kept when they are emptied: after the
// first requests have run, queuing one allocates nothing (a std::deque that is emptied and
// filled again frees and allocates its blocks, each holding only two requests). The ring
// doubles when it is full. Not thread-safe.
#include <cstddef>
#include <utility>
#include <vector>

namespace boardsim {

template <typename T>
class SlotRing {
  public:
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }

    void push_back(T&& value) {
        if (count_ == slots_.size()) Grow();
        slots_[(head_ + count_) % slots_.size()] = std::move(value);
        ++count_;
    }
    // Moves the first element out; the ring must not be empty.
    T pop_front() {
        T value;
        pop_front(value);
        return value;
    }
    // The same into an element of the caller's (one move instead of two).
    void pop_front(T& into) {
        into = std::move(slots_[head_]);
        head_ = (head_ + 1) % slots_.size();
        --count_;
    }
    // Drops every element (their storage is freed).
    void clear() {
        while (!empty()) pop_front();
    }

  private:
    void Grow() {
        std::vector<T> bigger(slots_.empty() ? 4 : 2 * slots_.size());
        for (size_t i = 0; i < count_; ++i) bigger[i] = std::move(slots_[(head_ + i) % slots_.size()]);
        slots_ = std::move(bigger);
        head_ = 0;
    }

    std::vector<T> slots_;
    size_t head_ = 0;
    size_t count_ = 0;
};

}  // namespace boardsim
