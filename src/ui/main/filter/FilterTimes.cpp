/*
 * Converts between calendar days, DOS date and time words and FILETIME numbers, and reads the
 * leading number of a text. FileTimeOf moves whole years out of the month and passes the rest to
 * SystemTimeToFileTime; the day-bound and DOS functions build on it.
 */
#include "ui/main/filter/FilterTimes.h"

#include "foundation/DisplayTexts.h"

#include <limits>

namespace {

// The calendar time as a FILETIME number; a month outside 1-12 is rolled into the year first, the
// other fields simply add on.
uint64_t FileTimeOf(int year, int month, int day, int seconds)
{
    const int monthIndex = month - 1;
    // Example: month 13 gives index 12, shift 1, January of the next year; month 0 gives index -1,
    // shift -1, December of the year before.
    const int yearShift = monthIndex >= 0 ? monthIndex / 12 : -((11 - monthIndex) / 12);
    SystemTime time;
    time.year = year + yearShift;
    time.month = monthIndex - yearShift * 12 + 1;
    time.day = day;
    time.second = seconds;
    return SystemTimeToFileTime(time);
}

} // namespace

uint64_t FileTimeOfDay(int year, int month, int day)
{
    return FileTimeOf(year, month, day, 0);
}

uint64_t LastFileTimeOfDay(int year, int month, int day)
{
    // One day less one tick past the first tick is the last tick of the same day.
    return FileTimeOfDay(year, month, day) + kFileTimeTicksPerDay - 1;
}

CalendarDay CalendarDayOf(uint64_t fileTime)
{
    SystemTime time;
    // A failed conversion yields the CalendarDay default, 1601-01-01.
    if (!FileTimeToSystemTime(fileTime, time))
        return CalendarDay{};
    return CalendarDay{time.year, time.month, time.day};
}

uint64_t FileTimeOfDosDateTime(uint16_t dosDate, uint16_t dosTime)
{
    // Hours sit in bits 11-15, minutes in bits 5-10 and two-second units in bits 0-4: hours 1,
    // minutes 2, field 3 gives 3600+120+6 = 3726 seconds.
    const int seconds = (dosTime >> 11) * 3600 + ((dosTime >> 5) & 0x3F) * 60 + (dosTime & 0x1F) * 2;
    // Years count from 1980 in bits 9-15, the month is in bits 5-8 and the day in bits 0-4.
    return FileTimeOf(1980 + (dosDate >> 9), (dosDate >> 5) & 0x0F, dosDate & 0x1F, seconds);
}

uint64_t LeadingNumber(std::wstring_view text)
{
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    uint64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            break;
        const uint64_t digit = static_cast<uint64_t>(c - L'0');
        // Stops before value*10+digit would pass the maximum, returning the maximum instead.
        if (value > (kMax - digit) / 10)
            return kMax;
        value = value * 10 + digit;
    }
    return value;
}
