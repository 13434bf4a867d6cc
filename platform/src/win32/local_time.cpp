/*
 * Gives the local wall-clock time to the second; a year of 0 yields a default CalendarTime.
 */
#include "platform/local_time.h"

#include <windows.h>

namespace platform {

CalendarTime LocalTimeNow() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    if (now.wYear == 0) return {};
    return CalendarTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}  // namespace platform
