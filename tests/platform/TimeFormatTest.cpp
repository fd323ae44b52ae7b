/*
 * Tests dropping the seconds from strftime-style time formats, formatting a calendar time in a
 * named locale with and without seconds, falling back to the C formats for a locale that is not
 * installed, and a monotonic millisecond clock.
 */
#include "platform/TimeFormat.h"

#include <gtest/gtest.h>

using namespace ondrevo::platform;

TEST(TimeFormat, SecondsLeftOut)
{
    // Composites are expanded first (%T to %H:%M, %r to %I:%M %p); the separator before %S goes
    // with it, and a format without seconds stays unchanged.
    const struct
    {
        const char* format;
        const char* without;
    } cases[] = {{"%H:%M:%S", "%H:%M"},       {"%T", "%H:%M"},    {"%r", "%I:%M %p"}, {"%H.%M.%S", "%H.%M"},
                 {"%l:%M:%S %p", "%l:%M %p"}, {"%H%M%S", "%H%M"}, {"%H:%M", "%H:%M"}};
    for (const auto& c : cases)
        EXPECT_EQ(TimeFormatWithoutSeconds(c.format), c.without) << c.format;
}

TEST(TimeFormat, FormatsOfALocale)
{
    CalendarTime time;
    time.year = 2007;
    time.month = 10;
    time.day = 27;
    time.hour = 23;
    time.minute = 5;
    time.second = 9;
    const CLocaleTimeFormat c("C.UTF-8");
    // The C locale's date and time format gives month/day/two-digit year, so October 27, 2007
    // reads 10/27/07.
    EXPECT_EQ(c.Format(time, true), "10/27/07 23:05:09");
    EXPECT_EQ(c.Format(time, false), "10/27/07 23:05");
    // A locale that is not installed falls back to the C formats.
    const CLocaleTimeFormat missing("xx_XX.NOPE");
    EXPECT_EQ(missing.Format(time, true), "10/27/07 23:05:09");
}

TEST(Clock, MonotonicNeverGoesBack)
{
    const int64_t first = MonotonicMilliseconds();
    const int64_t second = MonotonicMilliseconds();
    EXPECT_GE(second, first);
}
