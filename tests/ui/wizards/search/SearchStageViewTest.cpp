// Stage rows, step texts, headers and bar percents of the search page, computed from records.
#include "ui/wizards/search/SearchStageView.h"
#include "ui/wizards/frame/DiskSizeText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Texts show their keys, so the expected texts say which keys were used.
const TextLookup kKeys = [](const char* key) {
    // Widens each byte of the key into one wide character, so an ASCII key reads the same in the
    // expected texts.
    return std::wstring(key, key + std::char_traits<char>::length(key));
};

// Fixes drive D, physical disk 2, an image path and a current folder, so the step texts below can
// name each of them; only the stage code and the target kind vary.
SearchProgressValues Record(int32_t code, DiskSourceKind kind)
{
    SearchProgressValues values;
    values.StageCode = code;
    values.TargetKind = kind;
    values.DriveLetter = 'D';
    values.PhysicalDiskNumber = 2;
    values.ImagePath = L"/images/disk one.img";
    values.CurrentFolder = L"C:\\Users";
    return values;
}

std::vector<std::string> Keys(const std::vector<StageRow>& rows)
{
    std::vector<std::string> keys;
    for (const StageRow& row : rows) {
        keys.push_back(row.Key);
    }
    return keys;
}

// Sizes use the largest unit the value reaches, rounded up, with thousands grouped by spaces. 1
// 610 612 736 is 1.5 GB, so it shows as 2 GB. 1 073 741 823, one byte short of 1 GB, rounds up to
// 1 024 MB. 1 048 577 shows as 2 MB, and 512 is below 1 KB, so it has no unit.
TEST(DiskSizeText, RoundsUpInTheLargestUnit)
{
    const std::pair<uint64_t, const wchar_t*> cases[] = {
        {1610612736, L"2 GB"}, {1073741824, L"1 GB"}, {1073741823, L"1 024 MB"},
        {1048576, L"1 MB"},    {1048577, L"2 MB"},    {1024, L"1 KB"},
        {1536, L"2 KB"},       {512, L"512"},         {uint64_t(5000) << 30, L"5 000 GB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(FormatDiskSizeText(bytes), text) << bytes;
    }
}

// The row keys depend on both the stage code and the target kind. 0x1004 on a partition of a
// physical disk and the unknown code 0x0999 both give no rows. The physical disk image adds a
// logical-disks-found row in front of the others.
TEST(SearchStageRows, FollowTheStageAndTargetKind)
{
    struct Case
    {
        int32_t code;
        DiskSourceKind kind;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {0x1000,
         DiskSourceKind::LogicalDisk,
         {"swspDeletedFilesFound", "swspMFTEntriesScanned", "swspMFTEntriesTotal", "swspTimeElapsed"}},
        {0x100B,
         DiskSourceKind::LogicalDisk,
         {"swspDeletedFilesFound", "swspItemsScanned", "swspTimeElapsed"}},
        {0x1004,
         DiskSourceKind::LogicalDiskImage,
         {"swspDeletedFilesFound", "swspFATFoldersFound", "swspClustersScanned", "swspClustersTotal",
          "swspTimeElapsed"}},
        {0x100C,
         DiskSourceKind::PhysicalDiskImage,
         {"swspLogicalDisksFound", "swspDeletedFilesFound", "swspFATFoldersFound", "swspSectorsScanned",
          "swspSectorsTotal", "swspTimeElapsed"}},
        {0x1004, DiskSourceKind::PartitionOnPhysicalDisk, {}},
        {0x1007,
         DiskSourceKind::PhysicalDisk,
         {"swspDeletedFilesFound", "swspItemsAnalyzed", "swspItemsTotal", "swspTimeElapsed"}},
        {0x0999, DiskSourceKind::LogicalDisk, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // With the flag false every value reads 0, as the next test shows, so only the keys are
        // compared here.
        EXPECT_EQ(Keys(SearchStageRows(Record(c.code, c.kind), false, 0)), c.keys);
    }
}

// Values show only once the flag is true; until then every row reads 0, even though 3700 is
// passed. Shown values are grouped in threes, and 5 000 000 000 shows that a 64-bit position is
// kept whole.
TEST(SearchStageRows, StartAtZeroThenShowGroupedValues)
{
    SearchProgressValues values = Record(0x100C, DiskSourceKind::LogicalDisk);
    values.FilesFound = 1234567;
    values.Position = 5000000000ULL;
    values.Total = 7;
    values.FatFoldersFound = 3;
    for (const StageRow& row : SearchStageRows(values, false, 3700)) {
        EXPECT_EQ(row.Value, L"0") << row.Key;
    }
    const std::vector<StageRow> rows = SearchStageRows(values, true, 0);
    // The five rows are files found, FAT folders, sectors scanned from Position, sectors total
    // from Total, and time elapsed.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].Value, L"1 234 567");
    EXPECT_EQ(rows[1].Value, L"3");
    EXPECT_EQ(rows[2].Value, L"5 000 000 000");
    EXPECT_EQ(rows[3].Value, L"7");
}

// Step texts quote the folder with a colon after it, give a drive as its letter and a colon, and
// give a physical disk by its number. An image is named by its file name only, and the search kind
// follows in parentheses. Analysis stages show a bracketed number. Kinds with no text and code 0
// give an empty string.
TEST(SearchStepText, NamesWhatTheStepScans)
{
    struct Case
    {
        int32_t code;
        DiskSourceKind kind;
        const wchar_t* text;
    };
    const Case cases[] = {
        {0x1001, DiskSourceKind::LogicalDisk, L"swspScanningFolder \"C:\\Users\":"},
        {0x1002, DiskSourceKind::LogicalDisk, L"swspScanningDisk D: (swspFastSearch)"},
        {0x1000, DiskSourceKind::LogicalDiskImage, L"swspScanningDisk \"disk one.img\" (swspFastSearch)"},
        {0x1000, DiskSourceKind::PhysicalDisk, L""},
        {0x1004, DiskSourceKind::LogicalDisk, L"swspScanningDisk D: (swspRawSearch)"},
        {0x1004, DiskSourceKind::PhysicalDisk, L"swspScanningPhysicalDisk 2 (swspRawSearch)"},
        {0x1004, DiskSourceKind::PhysicalDiskImage,
         L"swspScanningPhysicalDisk \"disk one.img\" (swspRawSearch)"},
        {0x1004, DiskSourceKind::PartitionInPhysicalDiskImage, L""},
        {0x1005, DiskSourceKind::LogicalDisk, L"[1] swspAnalyzingFoundData"},
        {0x1007, DiskSourceKind::PhysicalDisk, L"[3] swspAnalyzingFoundData"},
        {0, DiskSourceKind::LogicalDisk, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(SearchStepText(Record(c.code, c.kind), kKeys), c.text);
    }
}

// A header key for a single target comes only from 0x1003, or from 0x1002 on a lettered logical
// disk. A disk image, or stage 0x1004, gives none.
TEST(SearchHeaders, SingleTargetKeepsTheHeaderOutsideFolderAndLetterDiskStages)
{
    EXPECT_STREQ(*SingleTargetHeaderKey(Record(0x1003, DiskSourceKind::LogicalDisk)),
                 "swspPleaseWaitWhileFolderWillBeScanned");
    EXPECT_STREQ(*SingleTargetHeaderKey(Record(0x1002, DiskSourceKind::LogicalDisk)),
                 "swspPleaseWaitWhileDiskWillBeScanned");
    EXPECT_FALSE(SingleTargetHeaderKey(Record(0x1002, DiskSourceKind::LogicalDiskImage)));
    EXPECT_FALSE(SingleTargetHeaderKey(Record(0x1004, DiskSourceKind::LogicalDisk)));
}

// The header and the label follow the search mode. Both complete modes use a step text that names
// the complete search as their label. TemporaryInternetFiles gives a null header and an empty
// label.
TEST(SearchHeaders, SeveralTargetsFollowTheSearchMode)
{
    struct Case
    {
        SearchMode mode;
        DiskSourceKind kind;
        const char* header;
        const wchar_t* label;
    };
    const Case cases[] = {
        {SearchMode::FoldersAndDisks, DiskSourceKind::LogicalDisk,
         "swspPleaseWaitWhileFoldersAndDisksWillBeScanned", L"swspAllSelectedFoldersAndDisks:"},
        {SearchMode::Folders, DiskSourceKind::LogicalDisk, "swspPleaseWaitWhileFoldersWillBeScanned",
         L"swspAllSelectedFolders:"},
        {SearchMode::Disks, DiskSourceKind::LogicalDisk, "swspPleaseWaitWhileDisksWillBeScanned",
         L"swspAllSelectedDisks:"},
        {SearchMode::CompleteLogical, DiskSourceKind::LogicalDisk, "swspPleaseWaitWhileDiskWillBeScanned",
         L"swspScanningDisk D: (swspCompleteSearch)"},
        {SearchMode::CompletePhysical, DiskSourceKind::PhysicalDiskImage,
         "swspPleaseWaitWhileDiskWillBeScanned",
         L"swspScanningPhysicalDisk \"disk one.img\" (swspCompleteSearch)"},
        {SearchMode::RecycleBin, DiskSourceKind::LogicalDisk, "swspPleaseWaitWhileRecycleBinWillBeScanned",
         L"swspRecycleBin:"},
        {SearchMode::TemporaryInternetFiles, DiskSourceKind::LogicalDisk, nullptr, L""},
    };
    for (const Case& c : cases) {
        SearchProgressValues values = Record(0x1004, c.kind);
        values.Mode = c.mode;
        const OverallTexts texts = MultiTargetTexts(values, kKeys);
        SCOPED_TRACE(static_cast<int>(c.mode));
        // Null-ness is compared first, so EXPECT_STREQ is only reached with a header to compare.
        EXPECT_EQ(texts.HeaderKey == nullptr, c.header == nullptr);
        if (c.header) {
            EXPECT_STREQ(texts.HeaderKey, c.header);
        }
        EXPECT_EQ(texts.Label, c.label);
    }
    // A language text that already ends with a colon still gets one.
    SearchProgressValues values = Record(0x1004, DiskSourceKind::LogicalDisk);
    values.Mode = SearchMode::Disks;
    // The colon is added without checking, so "Disks:" becomes "Disks::".
    EXPECT_EQ(MultiTargetTexts(values, [](const char*) { return std::wstring(L"Disks:"); }).Label,
              L"Disks::");
}

// Step comes from Percent, from MFT entries scanned out of the MFT entry count, or from Position
// out of Total. The expected numbers fit overall = (index * 100 + step) / count rounded down. For
// example, the raw scan gives 50 and (100 + 50) / 4 = 37.5, so 37. A quarter through the first of
// two gives (0 + 25) / 2, so 12. 33.3 becomes 33.
TEST(SearchPercents, FollowTheStageFormulas)
{
    struct Case
    {
        const char* what;
        int32_t code;
        uint32_t targetIndex, targetCount, scanned, count;
        double percent;
        uint64_t position, total;
        // nullopt means that the bar is not moved.
        std::optional<int> step, overall;
    };
    const Case cases[] = {
        {"FAT half way through the second of two", 0x100A, 1, 2, 0, 0, 50.0, 0, 0, 50, 75},
        {"FAT with one target has no overall", 0x100B, 0, 1, 0, 0, 33.3, 0, 0, 33, std::nullopt},
        {"NTFS with no MFT count leaves both bars", 0x1008, 1, 2, 5, 0, 0, 0, 0, std::nullopt, std::nullopt},
        {"NTFS a quarter through the first of two", 0x1009, 0, 2, 25, 100, 0, 0, 0, 25, 12},
        {"raw scan of the second of four", 0x100C, 1, 4, 0, 0, 0, 50, 100, 50, 37},
        {"analysis with a total of 0", 0x100D, 3, 4, 0, 0, 0, 9, 0, 0, 75},
        {"a target count of 0 gives no overall", 0x100F, 0, 0, 0, 0, 0, 0, 0, 0, std::nullopt},
        {"an announcement moves no bar", 0x1004, 0, 4, 0, 0, 0, 1, 2, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SearchProgressValues values;
        values.StageCode = c.code;
        values.TargetIndex = c.targetIndex;
        values.TargetCount = c.targetCount;
        values.MftEntriesScanned = c.scanned;
        values.MftEntryCount = c.count;
        values.Percent = c.percent;
        values.Position = c.position;
        values.Total = c.total;
        const SearchPercents percents = ComputeSearchPercents(values);
        EXPECT_EQ(percents.Step, c.step);
        EXPECT_EQ(percents.Overall, c.overall);
    }
}

} // namespace
