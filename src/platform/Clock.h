#pragma once

#include <cstdint>
#include <ctime>

namespace ondrevo::platform {

// A calendar time broken into its fields, as the user's clock shows it.
struct CalendarTime
{
    int year = 0;   // four digits
    int month = 0;  // 1-12
    int day = 0;    // 1-31
    int hour = 0;   // 0-23
    int minute = 0; // 0-59
    int second = 0; // 0-60
    int milliseconds = 0;
    int dayOfWeek = 0; // 0 = Sunday
};

// The fields as the C library's broken-down time (daylight saving left for it to decide).
std::tm ToTm(const CalendarTime& time);

// The current local time (time zone and daylight saving of the process).
CalendarTime CurrentLocalTime();

// Normalises the fields as local time (a day 0 becomes the last day of the month before) and lets
// the C library decide daylight saving; false when the time cannot be represented.
bool NormaliseLocalTime(CalendarTime& time);

// Milliseconds from an arbitrary fixed start; never jumps with clock or daylight-saving changes, so
// elapsed times are differences of two readings.
int64_t MonotonicMilliseconds();

} // namespace ondrevo::platform
