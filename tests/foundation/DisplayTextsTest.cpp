/*
 * Checks the text formatting of sizes, grouped numbers, time spans, file times and DOS dates, and
 * the conversions between file times and calendar times. Each formatter writes into a std::wstring
 * the caller passes. Tests that seed it with "stale" show the old text is replaced, not appended
 * to. Time spans need a loaded language and the date texts hold only under C time formats, so
 * those tests load the default language or skip.
 */
#include "foundation/DisplayTexts.h"

#include "foundation/LanguageManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

std::wstring SizeWithUnit(uint64_t size)
{
    std::wstring text = L"stale";
    FormatSizeWithUnit(size, text);
    return text;
}

TEST(DisplayTexts, SizeWithUnit)
{
    // A unit is raised only when the quotient would exceed 1024, and the shown number is
    // truncated. 1048577 bytes is 1024.0009 KB and shows as 1024 KB, while 1049600 = 1025 × 1024
    // shows as 1 MB. UINT64_MAX is about 15.99 EB and shows as 15 EB.
    const struct
    {
        uint64_t size;
        const wchar_t* text;
    } cases[] = {{0, L"0"},
                 {1, L"1"},
                 {1024, L"1024"},
                 {1025, L"1 KB"},
                 {2047, L"1 KB"},
                 {1048576, L"1024 KB"},
                 {1048577, L"1024 KB"},
                 {1049600, L"1 MB"},
                 {1073741824, L"1024 MB"},
                 {1073741825, L"1024 MB"},
                 {1074790400, L"1 GB"},
                 {uint64_t{1} << 60, L"1024 PB"},
                 {uint64_t{1025} << 50, L"1 EB"},
                 {UINT64_MAX, L"15 EB"}};
    for (const auto& c : cases)
        EXPECT_EQ(SizeWithUnit(c.size), c.text) << c.size;
}

TEST(DisplayTexts, SizeInKBAndNumberGroups)
{
    // Sizes are divided by 1024 and truncated, except that any nonzero size below 1 KB shows as 1
    // KB. 1536000 bytes is exactly 1500 KB. Groups of three digits are split by a space.
    const struct
    {
        uint64_t size;
        const wchar_t* text;
    } kilobytes[] = {{0, L"0"},       {1, L"1 KB"},           {1024, L"1 KB"},       {1025, L"1 KB"},
                     {2048, L"2 KB"}, {1048576, L"1 024 KB"}, {1536000, L"1 500 KB"}};
    for (const auto& c : kilobytes) {
        std::wstring text;
        FormatSizeInKB(c.size, text);
        EXPECT_EQ(text, c.text) << c.size;
    }

    const struct
    {
        uint64_t number;
        const wchar_t* text;
    } numbers[] = {{0, L"0"},
                   {7, L"7"},
                   {999, L"999"},
                   {1000, L"1 000"},
                   {1001, L"1 001"},
                   {100000, L"100 000"},
                   {1234567, L"1 234 567"},
                   {1000000, L"1 000 000"},
                   {UINT64_MAX, L"18 446 744 073 709 551 615"}};
    for (const auto& c : numbers) {
        std::wstring text = L"stale";
        FormatNumberGroups(c.number, text);
        EXPECT_EQ(text, c.text) << c.number;
    }
    std::wstring text;
    // The 32-bit form groups the same way. UINT32_MAX has ten digits, so its first group holds
    // one.
    FormatNumberGroups32(UINT32_MAX, text);
    EXPECT_EQ(text, L"4 294 967 295");
}

TEST(DisplayTexts, NumberGroupsOfDoubles)
{
    // Fractions are cut off, not rounded, so 1234.5 shows as 1 234. Infinity, NaN and negative
    // numbers all show as 0.
    const struct
    {
        double number;
        const wchar_t* text;
    } cases[] = {{0.0, L"0"},
                 {0.5, L"0"},
                 {1000.0, L"1 000"},
                 {1234.5, L"1 234"},
                 {1000000.0, L"1 000 000"},
                 {1e15, L"1 000 000 000 000 000"},
                 {std::numeric_limits<double>::infinity(), L"0"},
                 {std::numeric_limits<double>::quiet_NaN(), L"0"},
                 {-5.0, L"0"}};
    for (const auto& c : cases) {
        std::wstring text;
        FormatNumberGroupsDouble(c.number, text);
        EXPECT_EQ(text, c.text) << c.number;
    }
}

TEST(DisplayTexts, TimeSpans)
{
    // The expected unit words are those of the default language, so it is loaded when none is.
    if (theLanguageManager.GetLanguageCount() == 0) {
        ASSERT_EQ(theLanguageManager.LoadDefaultLanguage(), 0);
    }
    // Larger units appear only once reached, and below the largest unit every lower one is shown,
    // even at zero. For example, 3725 s is 1 h (3600 s), 2 min (120 s) and 5 s. Days take the
    // plural from 2.
    const struct
    {
        uint64_t seconds;
        const wchar_t* text;
    } cases[] = {{0, L"0 sec"},
                 {59, L"59 sec"},
                 {60, L"1 min 0 sec"},
                 {3725, L"1 h 2 min 5 sec"},
                 {86400, L"1 day 0 h 0 min 0 sec"},
                 {90000, L"1 day 1 h 0 min 0 sec"},
                 {172800, L"2 days 0 h 0 min 0 sec"}};
    for (const auto& c : cases) {
        std::wstring text;
        FormatTimeSpan(c.seconds, text);
        EXPECT_EQ(text, c.text) << c.seconds;
    }
}

TEST(DisplayTexts, FileTimeArithmetic)
{
    SystemTime time;
    // Each conversion is checked both ways, so SystemTimeToFileTime must give back the exact
    // value, milliseconds included.
    ASSERT_TRUE(FileTimeToSystemTime(116444736000000000ull, time));
    EXPECT_EQ(time.year, 1970);
    EXPECT_EQ(time.month, 1);
    EXPECT_EQ(time.day, 1);
    EXPECT_EQ(time.dayOfWeek, 4); // a Thursday
    EXPECT_EQ(SystemTimeToFileTime(time), 116444736000000000ull);

    // 2024-02-29 13:14:15.678, a leap day.
    const uint64_t leapDay = 133536860556780000ull;
    ASSERT_TRUE(FileTimeToSystemTime(leapDay, time));
    EXPECT_EQ(time.year, 2024);
    EXPECT_EQ(time.month, 2);
    EXPECT_EQ(time.day, 29);
    EXPECT_EQ(time.hour, 13);
    EXPECT_EQ(time.minute, 14);
    EXPECT_EQ(time.second, 15);
    EXPECT_EQ(time.milliseconds, 678);
    EXPECT_EQ(SystemTimeToFileTime(time), leapDay);

    // Zero maps to the first year, 1601. Values up to 2^63 − 1 convert, and 2^63 or more are
    // refused.
    ASSERT_TRUE(FileTimeToSystemTime(0, time));
    EXPECT_EQ(time.year, 1601);
    EXPECT_EQ(time.dayOfWeek, 1); // a Monday
    EXPECT_TRUE(FileTimeToSystemTime((uint64_t{1} << 63) - 1, time));
    EXPECT_FALSE(FileTimeToSystemTime(uint64_t{1} << 63, time));

    std::wstring text = L"stale";
    // A value that cannot be converted empties the text instead of leaving the old one.
    FormatFileTime(uint64_t{1} << 63, text, 0);
    EXPECT_EQ(text, L"");
    FormatFileTime(UINT64_MAX, text, 0);
    EXPECT_EQ(text, L"");
}

// The exact texts need the "C" formats (D_FMT "%m/%d/%y", T_FMT "%H:%M:%S").
bool UsesCTimeFormats()
{
    // The variables are read in POSIX precedence: LC_ALL, then LC_TIME, then LANG. The first
    // nonempty one decides, and with none set the C locale applies.
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            const std::string name = value;
            return name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
        }
    }
    return true;
}

TEST(DisplayTexts, DatesInTheUserFormat)
{
    if (!UsesCTimeFormats())
        GTEST_SKIP() << "the expected texts are those of the C locale";
    std::wstring text;
    SystemTime sample;
    sample.year = 2007;
    sample.month = 10;
    sample.day = 27;
    sample.hour = 23;
    sample.minute = 23;
    sample.second = 23;
    // TIME_NOSECONDS drops the seconds, while flags 0 shows them.
    FormatDateTime(sample, text, TIME_NOSECONDS);
    EXPECT_EQ(text, L"10/27/07 23:23");
    FormatDateTime(sample, text, 0);
    EXPECT_EQ(text, L"10/27/07 23:23:23");

    FormatFileTime(116444736000000000ull, text, 0);
    EXPECT_EQ(text, L"01/01/70 00:00:00");

    // 2025-03-00 (day 0) is the last day of February; 0x5A60 is year 45, month 3, day 0.
    FormatDosDateTime(0x5A60, 0, text, 0);
    // Day 0 is not refused; it falls back to the last day of the month before.
    EXPECT_EQ(text, L"02/28/25 00:00:00");
    // 2020-02-29 12:34:56: day 29, month 2, year 40; 12 h, 34 min, 28 two-second steps.
    FormatDosDateTime(static_cast<uint16_t>((40 << 9) | (2 << 5) | 29),
                      static_cast<uint16_t>((12 << 11) | (34 << 5) | 28), text, 0);
    // In the date, bits from 9 up hold the year counted from 1980, bits 5–8 the month and bits 0–4
    // the day. In the time, bits from 11 up hold the hour, bits 5–10 the minute and bits 0–4 half
    // the seconds, so 28 shows as 56.
    EXPECT_EQ(text, L"02/29/20 12:34:56");
}

TEST(DisplayTexts, CurrentFileTimeIsToday)
{
    SystemTime now;
    // Only the year is compared, since the converted file time and the local time can differ in
    // hour and day. The second check catches a clock set far in the past.
    ASSERT_TRUE(FileTimeToSystemTime(GetCurrentFileTime(), now));
    const SystemTime local = ondrevo::platform::CurrentLocalTime();
    EXPECT_EQ(now.year, local.year);
    EXPECT_GE(now.year, 2024);
}

} // namespace
