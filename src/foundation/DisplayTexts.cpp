/*
 * Formats sizes, grouped numbers, dates and time spans for display, and converts between FILETIME
 * values and SystemTime. Dates are counted as days since 1970 by the two civil-date routines, and
 * FILETIME values are shifted by the 134774 days from 1601 to 1970. Times are taken as given, with
 * no time-zone conversion, and are written in the user's time format.
 */
#include "foundation/DisplayTexts.h"

#include <cmath>
#include <cwchar>

#include "foundation/LanguageManager.h"
#include "platform/TextEncoding.h"
#include "platform/TimeFormat.h"

namespace {

constexpr uint64_t FileTimeUnitsPerSecond = 10000000;
constexpr int64_t DaysFrom1601To1970 = 134774;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // March counts as the first month, so the leap day ends the year; 1970-01-01 gives era 4, year
    // of era 369 and day of year 306, and 584388 + 135080 - 719468 = 0.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of DaysFromCivil.
void CivilFromDays(int64_t days, int& year, int& month, int& day)
{
    // Shifts to the 0000-03-01 epoch, then takes off 400-year eras and years; months come out
    // counted from March and are mapped back to January.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2));
}

} // namespace

void FormatSizeWithUnit(uint64_t size, std::wstring& text)
{
    static const wchar_t* const units[] = {L"KB", L"MB", L"GB", L"TB", L"PB", L"EB"};
    int divisions = 0;
    // The test is strictly greater than 1024, so exactly 1024 stays "1024" with no unit; 5,000,000
    // becomes 4882, then 4, shown truncated as "4 MB".
    while (size > 1024) {
        size /= 1024;
        ++divisions;
    }
    text = std::to_wstring(size);
    if (divisions > 0)
        text += std::wstring(L" ") + units[divisions - 1];
}

void FormatSizeInKB(uint64_t size, std::wstring& text)
{
    // Zero shows with no unit; 1 to 1024 bytes show as "1 KB", and larger sizes are truncated,
    // 2,500,000 giving "2 441 KB".
    if (size == 0) {
        text = L"0";
        return;
    }
    FormatNumberGroups(size <= 1024 ? 1 : size / 1024, text);
    text += L" KB";
}

void FormatNumberGroups(uint64_t number, std::wstring& text)
{
    if (number == 0) {
        text = L"0";
        return;
    }
    text.clear();
    // Groups are taken from the right and joined by spaces, and each group but the leading one is
    // padded to three digits, so 1005020 gives "1 005 020".
    while (number != 0) {
        wchar_t group[8];
        std::swprintf(group, 8, number >= 1000 ? L"%03u" : L"%u", static_cast<unsigned>(number % 1000));
        text = text.empty() ? std::wstring(group) : std::wstring(group) + L" " + text;
        number /= 1000;
    }
}

void FormatNumberGroups32(uint32_t number, std::wstring& text)
{
    FormatNumberGroups(number, text);
}

void FormatNumberGroupsDouble(double number, std::wstring& text)
{
    // A number that is not finite would never reach an integer part of 0.
    if (!std::isfinite(number) || std::floor(number) <= 0) {
        text = L"0";
        return;
    }
    text.clear();
    // The fraction is dropped: 1234567.8 gives the groups 567, 234 and 1, and the loop ends once
    // number falls below 1.
    while (std::floor(number) != 0) {
        wchar_t group[8];
        const auto value = static_cast<unsigned>(std::floor(std::fmod(number, 1000.0)));
        std::swprintf(group, 8, number >= 1000 ? L"%03u" : L"%u", value);
        text = text.empty() ? std::wstring(group) : std::wstring(group) + L" " + text;
        number /= 1000;
    }
}

void FormatDateTime(const SystemTime& time, std::wstring& text, uint32_t timeFlags)
{
    const bool withSeconds = (timeFlags & TIME_NOSECONDS) == 0;
    text = ondrevo::Utf8ToWide(ondrevo::platform::UserTimeFormat().Format(time, withSeconds));
}

bool FileTimeToSystemTime(uint64_t fileTime, SystemTime& time)
{
    // Values with the top bit set are refused; smaller ones may give negative days since 1970,
    // which CivilFromDays handles.
    if (fileTime >= (uint64_t{1} << 63))
        return false;
    const uint64_t seconds = fileTime / FileTimeUnitsPerSecond;
    const int64_t days = static_cast<int64_t>(seconds / 86400) - DaysFrom1601To1970;
    const uint64_t secondOfDay = seconds % 86400;
    time = SystemTime{};
    CivilFromDays(days, time.year, time.month, time.day);
    time.hour = static_cast<int>(secondOfDay / 3600);
    time.minute = static_cast<int>(secondOfDay / 60 % 60);
    time.second = static_cast<int>(secondOfDay % 60);
    time.milliseconds = static_cast<int>(fileTime % FileTimeUnitsPerSecond / 10000);
    // 1601-01-01 was a Monday.
    time.dayOfWeek = static_cast<int>((seconds / 86400 + 1) % 7);
    return true;
}

uint64_t SystemTimeToFileTime(const SystemTime& time)
{
    const int64_t days = DaysFromCivil(time.year, time.month, time.day) + DaysFrom1601To1970;
    const int64_t seconds = days * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
    // Dates before 1601 give 0.
    if (seconds < 0)
        return 0;
    return static_cast<uint64_t>(seconds) * FileTimeUnitsPerSecond +
           static_cast<uint64_t>(time.milliseconds) * 10000;
}

void FormatFileTime(uint64_t fileTime, std::wstring& text, uint32_t timeFlags)
{
    SystemTime time;
    if (!FileTimeToSystemTime(fileTime, time)) {
        text.clear();
        return;
    }
    FormatDateTime(time, text, timeFlags);
}

void FormatDosDateTime(uint16_t dosDate, uint16_t dosTime, std::wstring& text, uint32_t timeFlags)
{
    SystemTime time;
    time.year = 1980 + (dosDate >> 9);
    time.month = (dosDate >> 5) & 0x0F;
    time.day = dosDate & 0x1F;
    time.hour = dosTime >> 11;
    time.minute = (dosTime >> 5) & 0x3F;
    time.second = (dosTime & 0x1F) * 2;
    // The raw fields are not range-checked here, and seconds can reach 62; NormaliseLocalTime
    // decides, and when it refuses, the text is left empty.
    if (!ondrevo::platform::NormaliseLocalTime(time)) {
        text.clear();
        return;
    }
    FormatDateTime(time, text, timeFlags);
}

uint64_t GetCurrentFileTime()
{
    // The local time is converted as it stands, so the result is a local FILETIME, not a UTC one.
    return SystemTimeToFileTime(ondrevo::platform::CurrentLocalTime());
}

void FormatTimeSpan(uint64_t seconds, std::wstring& text)
{
    // Leading zero units are left out but inner ones are kept: 3600 gives hours, minutes and
    // seconds. Only days has a plural key.
    const uint64_t days = seconds / 86400;
    const uint64_t hours = seconds / 3600 % 24;
    const uint64_t minutes = seconds / 60 % 60;
    const uint64_t rest = seconds % 60;
    auto part = [](uint64_t value, const char* word) {
        return std::to_wstring(value) + L" " + theLanguageManager.GetText(word);
    };
    text.clear();
    if (days != 0)
        text = part(days, days < 2 ? "cDay" : "cDays") + L" ";
    if (days != 0 || hours != 0)
        text += part(hours, "cHour") + L" ";
    if (days != 0 || hours != 0 || minutes != 0)
        text += part(minutes, "cMin") + L" ";
    text += part(rest, "cSec");
}
