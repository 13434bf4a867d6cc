#pragma once
// A dialog clock whose pauses advance a fake time instead of sleeping.
#include <cstdint>
#include <vector>

#include "dialog/dialog_clock.h"

class FakeClock : public DialogClock {
  public:
    void Sleep(uint32_t milliseconds) override {
        nowMs += milliseconds;
        sleeps.push_back(milliseconds);
    }
    LocalTime Now() override { return localTime; }
    uint64_t Milliseconds() override { return nowMs; }

    uint64_t nowMs = 0;            // advanced by Sleep (and by the test)
    std::vector<uint32_t> sleeps;  // every pause asked for
    LocalTime localTime{2026, 3, 14, 9, 26, 53};
};
