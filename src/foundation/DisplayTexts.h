#pragma once

#include <cstdint>
#include <string>

#include "platform/Clock.h"

// A calendar date and time, field by field.
using SystemTime = ondrevo::platform::CalendarTime;

// Time-format flag: the time without its seconds.
constexpr uint32_t TIME_NOSECONDS = 0x2;

// Sizes in multiples of 1024: "1024" up to 1024 bytes, then "1 KB" (no digit groups) up to "EB".
void FormatSizeWithUnit(uint64_t size, std::wstring& text);
// Sizes in kilobytes with digit groups: "0", "1 KB" up to 1024 bytes, "1 500 KB".
void FormatSizeInKB(uint64_t size, std::wstring& text);
// Digits in groups of three separated by one blank: "1 234 567".
void FormatNumberGroups(uint64_t number, std::wstring& text);
void FormatNumberGroups32(uint32_t number, std::wstring& text);
// The integer part of a number in groups of three; "0" for a number below 1 or not finite.
void FormatNumberGroupsDouble(double number, std::wstring& text);

// Date and time in the user's short date and time formats, joined by one blank.
void FormatDateTime(const SystemTime& time, std::wstring& text, uint32_t timeFlags);
// A FILETIME (100-ns units since 1601) as it stands, without time-zone conversion; an invalid value
// (2^63 and above) gives an empty text.
void FormatFileTime(uint64_t fileTime, std::wstring& text, uint32_t timeFlags);
// DOS date and time words taken as local time; fields out of range are normalised (day 0 is the
// last day of the month before).
void FormatDosDateTime(uint16_t dosDate, uint16_t dosTime, std::wstring& text, uint32_t timeFlags);
// The current local time as a FILETIME, for stored start times. Elapsed times are measured with
// ondrevo::platform::MonotonicMilliseconds, which does not jump with clock changes.
uint64_t GetCurrentFileTime();

// FILETIME and calendar fields converted both ways; false for a FILETIME of 2^63 or above.
bool FileTimeToSystemTime(uint64_t fileTime, SystemTime& time);
uint64_t SystemTimeToFileTime(const SystemTime& time);

// An elapsed time in whole seconds with the language's words: "1 h 2 min 5 sec".
void FormatTimeSpan(uint64_t seconds, std::wstring& text);
