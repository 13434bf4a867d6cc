/*
 * Reads the system clock and breaks it into local calendar fields, turning tm's years since 1900
 * and zero-based months into plain numbers; if either step fails, the result is a default
 * CalendarTime.
 */
#include "platform/local_time.h"

#include <time.h>

namespace platform {

CalendarTime LocalTimeNow() {
    time_t now = ::time(nullptr);
    tm parts{};
    if (now == static_cast<time_t>(-1) || ::localtime_r(&now, &parts) == nullptr) return {};
    return CalendarTime{static_cast<uint32_t>(parts.tm_year + 1900), static_cast<uint32_t>(parts.tm_mon + 1),
                        static_cast<uint32_t>(parts.tm_mday),        static_cast<uint32_t>(parts.tm_hour),
                        static_cast<uint32_t>(parts.tm_min),         static_cast<uint32_t>(parts.tm_sec)};
}

}  // namespace platform
