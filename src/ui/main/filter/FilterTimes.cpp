#include "ui/main/filter/FilterTimes.h"

#include <limits>

namespace {

constexpr int64_t kTicksPerSecond = 10000000;

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar (Howard Hinnant's
// days_from_civil); valid for any month 1-12 and any day, which simply adds on.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

const int64_t kDaysFrom1601To1970 = -DaysFromCivil(1601, 1, 1);

// Days since 1601-01-01, the month rolled into the year first, the day added as it stands.
int64_t DaysSince1601(int year, int month, int day)
{
    int64_t y = year;
    int64_t m = month - 1;
    y += m >= 0 ? m / 12 : -((11 - m) / 12);
    m -= (m >= 0 ? m / 12 : -((11 - m) / 12)) * 12;
    return DaysFromCivil(y, m + 1, 1) + (day - 1) + kDaysFrom1601To1970;
}

uint64_t TicksOfSeconds(int64_t seconds)
{
    return seconds <= 0 ? 0 : static_cast<uint64_t>(seconds) * kTicksPerSecond;
}

} // namespace

uint64_t FileTimeOfDay(int year, int month, int day)
{
    return TicksOfSeconds(DaysSince1601(year, month, day) * 86400);
}

uint64_t LastFileTimeOfDay(int year, int month, int day)
{
    return FileTimeOfDay(year, month, day) + kFileTimeTicksPerDay - 1;
}

CalendarDay CalendarDayOf(uint64_t fileTime)
{
    // Hinnant's civil_from_days.
    const int64_t z = static_cast<int64_t>(fileTime / kFileTimeTicksPerDay) - kDaysFrom1601To1970 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthPart = (5 * dayOfYear + 2) / 153;
    CalendarDay result;
    result.day = static_cast<int>(dayOfYear - (153 * monthPart + 2) / 5 + 1);
    result.month = static_cast<int>(monthPart < 10 ? monthPart + 3 : monthPart - 9);
    result.year = static_cast<int>(yearOfEra + era * 400 + (result.month <= 2));
    return result;
}

uint64_t FileTimeOfDosDateTime(uint16_t dosDate, uint16_t dosTime)
{
    const int64_t days = DaysSince1601(1980 + (dosDate >> 9), (dosDate >> 5) & 0x0F, dosDate & 0x1F);
    const int64_t seconds = (dosTime >> 11) * 3600 + ((dosTime >> 5) & 0x3F) * 60 + (dosTime & 0x1F) * 2;
    return TicksOfSeconds(days * 86400 + seconds);
}

uint64_t LeadingNumber(std::wstring_view text)
{
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    uint64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            break;
        const uint64_t digit = static_cast<uint64_t>(c - L'0');
        if (value > (kMax - digit) / 10)
            return kMax;
        value = value * 10 + digit;
    }
    return value;
}
