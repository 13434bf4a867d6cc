#pragma once
#include <cstdint>

namespace platform {

// A moment of the local wall clock, as a person in the machine's time zone reads it.
struct CalendarTime {
    uint32_t year = 0;
    uint32_t month = 0;  // 1..12
    uint32_t day = 0;    // 1..31
    uint32_t hour = 0;
    uint32_t minute = 0;
    uint32_t second = 0;  // 0..60 (60: a leap second)
};

// Now, in local time. All fields are 0 if the clock or the time zone cannot be read.
CalendarTime LocalTimeNow();

}  // namespace platform
