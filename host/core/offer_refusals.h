#pragma once
// Board messages that one extension refused (a non-zero VEXOEXTDLLIOCTL_ONMESSAGE result), for
// a log that stays readable when an extension refuses thousands a second: the first refusal is
// logged at once, the ones that follow within a second are counted and reported together.
#include <cstdint>

#include "platform/lock.h"

class OfferRefusals {
  public:
    static constexpr uint32_t kWindowMs = 1000;

    // What the caller logs: nothing (count 0), or the result refused count times since the
    // last line about it (count 1: this refusal alone, logged as it always was).
    struct Line {
        uint32_t count = 0;
        int32_t result = 0;
    };

    // A refusal with this result at this tick: held, when it is another result, the count held
    // back of the one before; now, this refusal's line, if it is due.
    struct Lines {
        Line held;
        Line now;
    };
    Lines OnRefusal(int32_t result, uint32_t nowTick);
    // Refusals held back whose second is over, to be logged when no new refusal comes to carry
    // them (called at every offer).
    Line TakeDue(uint32_t nowTick);
    // Whatever is still held back (the extension is going).
    Line TakeRest();

  private:
    Line TakeHeldLocked();

    platform::Lock lock_;  // offers may come from several library threads, one at a time
    bool windowOpen_ = false;
    uint32_t windowStart_ = 0;
    uint32_t held_ = 0;
    int32_t heldResult_ = 0;
};
