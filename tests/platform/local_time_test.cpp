#include "platform/local_time.h"

#include <gtest/gtest.h>

namespace {

// Calendar fields as people count them: the year in full and months from 1.
TEST(LocalTime, FieldsAreCalendarValues) {
    platform::CalendarTime now = platform::LocalTimeNow();
    EXPECT_GE(now.year, 2024u);
    EXPECT_LT(now.year, 10000u);
    EXPECT_GE(now.month, 1u);
    EXPECT_LE(now.month, 12u);
    EXPECT_GE(now.day, 1u);
    EXPECT_LE(now.day, 31u);
    EXPECT_LE(now.hour, 23u);
    EXPECT_LE(now.minute, 59u);
    EXPECT_LE(now.second, 60u);
}

}  // namespace
