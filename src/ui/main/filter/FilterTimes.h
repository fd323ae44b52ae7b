#pragma once

#include <cstdint>
#include <string_view>

// Calendar values as FILETIME numbers (100-ns ticks since 1601-01-01) without any time-zone shift:
// the scale the result list shows its times in and the filter compares them in.

constexpr uint64_t kFileTimeTicksPerDay = 864000000000ULL;

// The first tick of the calendar day; fields out of range roll over as a calendar does (month 13 is
// January of the next year, day 0 the last day of the month before). 0 for a day before 1601.
uint64_t FileTimeOfDay(int year, int month, int day);
// The last tick of the calendar day (23:59:59.9999999), so a range ending on it takes in all of it.
uint64_t LastFileTimeOfDay(int year, int month, int day);

// The calendar day a FILETIME falls on.
struct CalendarDay
{
    int year = 1601;
    int month = 1;
    int day = 1;
};
CalendarDay CalendarDayOf(uint64_t fileTime);

// The calendar time DOS date and time words denote (seconds in steps of two), fields out of range
// normalised as the list normalises them, as a FILETIME number.
uint64_t FileTimeOfDosDateTime(uint16_t dosDate, uint16_t dosTime);

// The leading decimal digits of a text as a number, saturating at the 64-bit maximum; a text that
// does not start with a digit reads 0.
uint64_t LeadingNumber(std::wstring_view text);
