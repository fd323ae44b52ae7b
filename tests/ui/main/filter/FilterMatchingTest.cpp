// The results filter's predicate over hand-built found files: masks, whole days, 64-bit sizes and
// statuses, each criterion alone and together.
#include "ui/main/filter/FilterOptions.h"
#include "ui/main/filter/FilterTimes.h"

#include <gtest/gtest.h>

namespace {

// Modified and Created hold FILETIME ticks of 100 nanoseconds, so one second is ten million ticks.
constexpr uint64_t kSecond = 10000000;

// Only the name is set, and the NTFS time format makes Modified a plain 64-bit FILETIME. Size,
// status and dates keep their defaults, so a test switches on just the criterion it checks.
FoundItem File(const std::wstring& name)
{
    FoundItem item;
    item.Name = name;
    item.TimeFormat = FileSystemKind::NTFS;
    return item;
}

// Packs an MS-DOS date: years since 1980 in bits 9 to 15, the month in bits 5 to 8 and the day in
// bits 0 to 4. For example, 1 March 2024 gives (44 << 9) | (3 << 5) | 1 = 22528 + 96 + 1 = 22625.
uint16_t DosDate(int year, int month, int day)
{
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// Packs an MS-DOS time with the hour in bits 11 to 15, the minute in bits 5 to 10 and the seconds
// halved in bits 0 to 4, so odd seconds round down. For example, 23:59:58 gives 47104 + 1888 + 29
// = 49021. A second of 62 still fits the 5 bits as 31.
uint16_t DosTime(int hour, int minute, int second)
{
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// A mask must cover the whole name, so "photo" rejects both "photo.jpg" and "my photo". Case is
// ignored beyond ASCII ("Ä" against "ä"), "?" takes exactly one character, and "*" matches even an
// empty name.
TEST(FilterMatching, NameMasksAreCaseBlindAndMatchTheWholeName)
{
    struct Case
    {
        const wchar_t* mask;
        const wchar_t* name;
        bool matches;
    };
    const Case cases[] = {
        {L"*.JPG", L"photo.jpg", true},
        {L"*.JPG", L"PHOTO.Jpg", true},
        {L"*.jpg", L"photo.jpeg", false},
        {L"ph?to.jpg", L"photo.jpg", true},
        {L"ph?to.jpg", L"phto.jpg", false},
        {L"photo", L"photo.jpg", false},
        {L"photo", L"my photo", false},
        {L"*", L"anything.bin", true},
        {L"*", L"", true},
        {L"Ä*.txt", L"äpfel.TXT", true},
    };
    for (const Case& c : cases) {
        FilterOptions options;
        options.NameMaskOn = true;
        options.NameMask = c.mask;
        // Only the name criterion is on, so nothing else can reject the item.
        EXPECT_EQ(MatchesFilter(options, File(c.name)), c.matches) << c.mask << L" / " << c.name;
    }
}

// DateFrom is midnight at the start of 1 March and DateTo is the last tick of 5 March, so both the
// first and the last day are inside the range in full.
TEST(FilterMatching, DateRangeTakesInTheWholeFirstAndLastDay)
{
    FilterOptions options;
    options.DateOn = true;
    options.DateFrom = FileTimeOfDay(2024, 3, 1);
    options.DateTo = LastFileTimeOfDay(2024, 3, 5);

    struct Case
    {
        uint64_t modified;
        bool matches;
    };
    // 86399 seconds after midnight is 23:59:59. Half a second more must still pass, so DateTo
    // reaches past the last whole second.
    const uint64_t lastSecond = FileTimeOfDay(2024, 3, 5) + (86400 - 1) * kSecond;
    const Case ntfs[] = {
        {FileTimeOfDay(2024, 3, 1), true},
        {FileTimeOfDay(2024, 3, 1) - 1, false},
        {lastSecond + kSecond / 2, true}, // 23:59:59.5 on the last day
        {FileTimeOfDay(2024, 3, 6), false},
    };
    for (const Case& c : ntfs) {
        FoundItem item = File(L"a.txt");
        item.Modified = c.modified;
        EXPECT_EQ(MatchesFilter(options, item), c.matches) << c.modified;
    }

    struct DosCase
    {
        uint16_t date;
        uint16_t time;
        bool matches;
    };
    // For FAT32 items Modified holds a packed DOS date and time, and 23:59:58 is the latest time a
    // day can hold. Fields out of range are carried into the neighbouring day before the
    // comparison, so each of the last three cases lands outside 1 to 5 March.
    const DosCase dos[] = {
        {DosDate(2024, 3, 1), DosTime(0, 0, 0), true},      {DosDate(2024, 3, 5), DosTime(23, 59, 58), true},
        {DosDate(2024, 2, 29), DosTime(23, 59, 58), false}, {DosDate(2024, 3, 6), DosTime(0, 0, 0), false},
        {DosDate(2024, 4, 0), DosTime(12, 0, 0), false},   // day 0 of April is 31 March
        {DosDate(2024, 3, 0), DosTime(12, 0, 0), false},   // day 0 of March is 29 February
        {DosDate(2024, 3, 5), DosTime(23, 59, 62), false}, // second 62 rolls into the next day
    };
    for (const DosCase& c : dos) {
        FoundItem item = File(L"a.txt");
        item.TimeFormat = FileSystemKind::FAT32;
        item.Modified = PackDosDateTime(c.date, c.time);
        EXPECT_EQ(MatchesFilter(options, item), c.matches) << c.date << " " << c.time;
    }
}

// DateType 0 reads Modified, which lies inside 1 January 2020. DateType 1 reads Created, a year
// earlier, so the same item fails.
TEST(FilterMatching, DateTypeChoosesModifiedOrCreated)
{
    FilterOptions options;
    options.DateOn = true;
    options.DateFrom = FileTimeOfDay(2020, 1, 1);
    options.DateTo = LastFileTimeOfDay(2020, 1, 1);
    FoundItem item = File(L"a.txt");
    item.Modified = FileTimeOfDay(2020, 1, 1) + kSecond;
    item.Created = FileTimeOfDay(2019, 1, 1);
    EXPECT_TRUE(MatchesFilter(options, item));
    options.DateType = 1;
    EXPECT_FALSE(MatchesFilter(options, item));
}

// The bounds are kilobytes of 1024 bytes compared with a byte Size. So 0 to 1024 KB admits 1048576
// bytes but not 1048577, and a From of 1 KB rejects 1023 bytes. The 4194304 to 8388608 KB range is
// 4 to 8 GiB, which is beyond 32 bits. A bound of UINT64_MAX KB would wrap if it were multiplied
// plainly.
TEST(FilterMatching, SizeBoundsAreKilobytesComparedIn64Bits)
{
    struct Case
    {
        uint64_t fromKB;
        uint64_t toKB;
        uint64_t size;
        bool matches;
    };
    const Case cases[] = {
        {0, 1024, 0, true},
        {0, 1024, 1048576, true},
        {0, 1024, 1048577, false},
        {1, 1024, 1023, false},
        {4194304, 8388608, 5ULL << 30, true},
        {4194304, 8388608, 3ULL << 30, false},
        {0, UINT64_MAX, UINT64_MAX, true}, // the bound saturates instead of wrapping
    };
    for (const Case& c : cases) {
        FilterOptions options;
        options.SizeOn = true;
        options.SizeFromKB = c.fromKB;
        options.SizeToKB = c.toKB;
        FoundItem item = File(L"a.bin");
        item.Size = c.size;
        EXPECT_EQ(MatchesFilter(options, item), c.matches) << c.fromKB << ".." << c.toKB << " " << c.size;
    }
}

// The statuses rank Overwritten, Poor, Medium, Good and VeryGood. The minimum passes itself and
// every higher status, and Unknown passes as well.
TEST(FilterMatching, MinimumStatusPassesHigherStatusesAndUnknown)
{
    FilterOptions options;
    options.StatusOn = true;
    options.MinStatus = RecoveryStatus::Good;
    const std::pair<RecoveryStatus, bool> cases[] = {
        {RecoveryStatus::Overwritten, false}, {RecoveryStatus::Poor, false},
        {RecoveryStatus::Medium, false},      {RecoveryStatus::Good, true},
        {RecoveryStatus::VeryGood, true},     {RecoveryStatus::Unknown, true},
    };
    for (const auto& [status, matches] : cases) {
        FoundItem item = File(L"a.bin");
        item.Status = status;
        EXPECT_EQ(MatchesFilter(options, item), matches) << static_cast<int>(status);
    }
}

// Values stored under switched-off criteria do not count. Once on, each criterion must pass:
// "report.doc" matches the mask but 1 byte fails 10 to 20 KB, while 15 KB (15360 bytes) passes
// both.
TEST(FilterMatching, EveryCriterionThatIsOnMustPassAndOffCriteriaAreIgnored)
{
    FilterOptions options;
    options.NameMask = L"*.doc";
    options.SizeFromKB = 10;
    options.SizeToKB = 20;
    FoundItem item = File(L"report.txt");
    item.Size = 1;
    EXPECT_TRUE(MatchesFilter(options, item)) << "values of criteria that are off do not count";

    options.NameMaskOn = true;
    options.SizeOn = true;
    item.Name = L"report.doc";
    EXPECT_FALSE(MatchesFilter(options, item));
    item.Size = 15 * 1024;
    EXPECT_TRUE(MatchesFilter(options, item));
}

// The mask compares case-sensitively as a field even though matching ignores case. Reset returns
// every field to its default-constructed value, where FilteredView is 1 and AnyOn is off.
TEST(FilterOptionsRecord, ResetAndEquality)
{
    FilterOptions options;
    options.NameMaskOn = true;
    options.NameMask = L"*.JPG";
    options.FilteredView = 0;
    FilterOptions copy = options;
    EXPECT_EQ(copy, options);
    copy.NameMask = L"*.jpg";
    EXPECT_NE(copy, options) << "the mask compares as exact text";
    copy.Reset();
    EXPECT_EQ(copy, FilterOptions());
    EXPECT_EQ(copy.FilteredView, 1);
    EXPECT_FALSE(copy.AnyOn);
}

// CalendarDayOf inverts FileTimeOfDay from the FILETIME epoch in 1601 to 9999, and the added 5
// ticks show that any time inside a day maps back to that day. Month 13 rolls into January of the
// next year. LeadingNumber reads only the leading decimal digits, gives 0 when there are none, and
// stops at UINT64_MAX instead of wrapping.
TEST(FilterTimes, CalendarDaysRoundTripAndNumbersSaturate)
{
    for (const CalendarDay day : {CalendarDay{1601, 1, 1}, CalendarDay{1980, 1, 1}, CalendarDay{2000, 2, 29},
                                  CalendarDay{2107, 12, 31}, CalendarDay{9999, 12, 31}}) {
        const CalendarDay back = CalendarDayOf(FileTimeOfDay(day.year, day.month, day.day) + 5);
        EXPECT_EQ(back.year, day.year);
        EXPECT_EQ(back.month, day.month);
        EXPECT_EQ(back.day, day.day);
    }
    EXPECT_EQ(FileTimeOfDay(1970, 1, 1), 116444736000000000ULL);
    EXPECT_EQ(FileTimeOfDay(2024, 13, 1), FileTimeOfDay(2025, 1, 1));

    EXPECT_EQ(LeadingNumber(L""), 0u);
    EXPECT_EQ(LeadingNumber(L"x12"), 0u);
    EXPECT_EQ(LeadingNumber(L"12ab"), 12u);
    EXPECT_EQ(LeadingNumber(L"18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(LeadingNumber(L"99999999999999999999999"), UINT64_MAX);
}

} // namespace
