/*
 * Converts between the C library's broken-down time and CalendarTime, reads the wall clock to the
 * millisecond, normalises local times through mktime, and reads a monotonic clock for elapsed
 * times.
 */
#include "platform/Clock.h"

#include <ctime>

namespace ondrevo::platform {

namespace {

CalendarTime FromTm(const std::tm& tm)
{
    CalendarTime time;
    // tm counts years from 1900 and months from 0, so tm_mon 0 gives month 1.
    time.year = tm.tm_year + 1900;
    time.month = tm.tm_mon + 1;
    time.day = tm.tm_mday;
    time.hour = tm.tm_hour;
    time.minute = tm.tm_min;
    time.second = tm.tm_sec;
    time.dayOfWeek = tm.tm_wday;
    return time;
}

} // namespace

CalendarTime CurrentLocalTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm{};
    localtime_r(&now.tv_sec, &tm);
    CalendarTime time = FromTm(tm);
    // Nanoseconds are truncated to whole milliseconds, 0-999.
    time.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
    return time;
}

std::tm ToTm(const CalendarTime& time)
{
    std::tm tm{};
    tm.tm_year = time.year - 1900;
    tm.tm_mon = time.month - 1;
    tm.tm_mday = time.day;
    tm.tm_hour = time.hour;
    tm.tm_min = time.minute;
    tm.tm_sec = time.second;
    tm.tm_wday = time.dayOfWeek;
    tm.tm_isdst = -1;
    return tm;
}

bool NormaliseLocalTime(CalendarTime& time)
{
    std::tm tm = ToTm(time);
    // mktime gives -1 both for failure and for the second before 1970; the fields tell them apart.
    tm.tm_wday = -1;
    const time_t seconds = mktime(&tm);
    if (seconds == static_cast<time_t>(-1) && tm.tm_wday == -1)
        return false;
    const int milliseconds = time.milliseconds;
    // FromTm has no millisecond field, so the milliseconds are kept aside and put back.
    time = FromTm(tm);
    time.milliseconds = milliseconds;
    return true;
}

int64_t MonotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole seconds become milliseconds and the nanosecond part is truncated: 5 s and 250000000 ns
    // give 5250.
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace ondrevo::platform
