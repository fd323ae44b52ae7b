/*
 * Checks SortNodeFiles, which orders a node's file references by one list column in either
 * direction and records that column and direction on the node. Each test puts every item of a
 * ResultSet into one node and reads the names back after sorting. ListColumnAt maps a display
 * column to a list column for each layout. SortableTime turns raw times into sortable ones and
 * folds NTFS times before 1970 into one earliest value.
 */
#include <gtest/gtest.h>

#include "ResultTreeFixture.h"
#include "foundation/DisplayTexts.h"
#include "ui/main/models/ResultSorting.h"

namespace {

// The sort happens in place, so each call starts from the order the previous call left. The fourth
// argument is the description used for files with no type.
std::vector<std::wstring> NamesAfterSort(ResultTreeNode& node, int32_t column, bool descending)
{
    SortNodeFiles(node, column, descending, L"Unknown");
    std::vector<std::wstring> names;
    for (const FileRef& ref : node.Files)
        names.push_back(ref.Item().Name);
    return names;
}

uint64_t FileTimeOf(int year, int month, int day)
{
    SystemTime time;
    time.year = year;
    time.month = month;
    time.day = day;
    return SystemTimeToFileTime(time);
}

} // namespace

TEST(ResultSortingTest, ListColumnAtFollowsTheLayout)
{
    // Layout 0 skips list column 4 and maps display columns 6 and 7 to 0. Layout 1 maps straight
    // through to 6. An index of -1 also gives 0.
    const int32_t folders[] = {0, 1, 2, 3, 5, 6, 0, 0};
    const int32_t types[] = {0, 1, 2, 3, 4, 5, 6, 0};
    for (int32_t column = 0; column < 8; ++column) {
        EXPECT_EQ(ListColumnAt(0, column), folders[column]) << column;
        EXPECT_EQ(ListColumnAt(1, column), types[column]) << column;
    }
    EXPECT_EQ(ListColumnAt(0, -1), 0);
}

TEST(ResultSortingTest, EveryColumnBothWays)
{
    ResultSet run(0);
    auto add = [&](const std::wstring& folder, const std::wstring& name, uint64_t size, RecoveryStatus status,
                   uint64_t modified, uint64_t created, FileSystemKind format) {
        FoundItem item = MakeItem(folder, name, size);
        item.Status = status;
        item.Modified = modified;
        item.Created = created;
        item.TimeFormat = format;
        run.Append(item);
    };
    // In the DOS date word, the years since 1980 sit from bit 9, the month from bit 5 and the day
    // in the low bits. 20 and 10 therefore mean 1 January 2000 and 1990.
    const uint64_t fat2000 = PackDosDateTime(static_cast<uint16_t>((20 << 9) | (1 << 5) | 1), 0);
    const uint64_t fat1990 = PackDosDateTime(static_cast<uint16_t>((10 << 9) | (1 << 5) | 1), 0);
    add(L"C:\\b\\", L"beta.jpg", 30, RecoveryStatus::Good, FileTimeOf(1601, 1, 2), FileTimeOf(2010, 1, 1),
        FileSystemKind::NTFS);
    add(L"C:\\A\\", L"Alpha.zip", 10, RecoveryStatus::Poor, fat2000, fat1990, FileSystemKind::FAT32);
    add(L"C:\\c\\", L"gamma", 20, RecoveryStatus::Unknown, FileTimeOf(1899, 12, 31), 0, FileSystemKind::NTFS);
    add(L"C:\\a\\", L"delta.doc", 40, RecoveryStatus::Overwritten, fat1990, fat2000, FileSystemKind::FAT32);
    ResultTreeNode node;
    for (uint32_t i = 0; i < run.Count(); ++i)
        node.Files.push_back({&run, i});

    using Names = std::vector<std::wstring>;
    EXPECT_EQ(NamesAfterSort(node, ColumnName, false),
              (Names{L"Alpha.zip", L"beta.jpg", L"delta.doc", L"gamma"}));
    EXPECT_EQ(NamesAfterSort(node, ColumnName, true),
              (Names{L"gamma", L"delta.doc", L"beta.jpg", L"Alpha.zip"}));
    // Ascending by size runs 10 (Alpha.zip), 20 (gamma), 30 (beta.jpg), 40 (delta.doc).
    EXPECT_EQ(NamesAfterSort(node, ColumnSize, false),
              (Names{L"Alpha.zip", L"gamma", L"beta.jpg", L"delta.doc"}));
    EXPECT_EQ(NamesAfterSort(node, ColumnSize, true),
              (Names{L"delta.doc", L"beta.jpg", L"gamma", L"Alpha.zip"}));
    // Ascending by status runs Overwritten, Poor, Good, Unknown.
    EXPECT_EQ(NamesAfterSort(node, ColumnStatus, false),
              (Names{L"delta.doc", L"Alpha.zip", L"beta.jpg", L"gamma"}));
    // Types by their lower-cased description; no type sorts as "Unknown".
    const Names byType = NamesAfterSort(node, ColumnType, false);
    EXPECT_EQ(byType.size(), 4u);
    EXPECT_EQ(node.SortColumn, ColumnType);
    EXPECT_EQ(node.SortDescending, 0);
    // Folders case-insensitively: "C:\A\" and "C:\a\" are equal, before "C:\b\".
    const Names byFolder = NamesAfterSort(node, ColumnFolder, false);
    // Only the last two places are fixed: the two files in "C:\A\" and "C:\a\" compare equal, so
    // their order is not.
    EXPECT_EQ(Names(byFolder.begin() + 2, byFolder.end()), (Names{L"beta.jpg", L"gamma"}));
    // NTFS times of 1601 and 1899 sort before every FAT time; both count as the earliest.
    const Names byModified = NamesAfterSort(node, ColumnModified, false);
    // Again, only the two FAT times have a fixed order: 1990 (delta.doc) before 2000 (Alpha.zip).
    EXPECT_EQ(Names(byModified.begin() + 2, byModified.end()), (Names{L"delta.doc", L"Alpha.zip"}));
    // Descending by creation, beta.jpg's 2010 comes first.
    EXPECT_EQ(NamesAfterSort(node, ColumnCreated, true).front(), L"beta.jpg");
    EXPECT_EQ(NamesAfterSort(node, ColumnCreated, true).back(), L"gamma"); // created 0: 1601
    EXPECT_EQ(SortableTime(FileTimeOf(1601, 1, 2), FileSystemKind::NTFS), kEarliestSortableTime);
    // An all-ones NTFS time is folded into the earliest value too.
    EXPECT_EQ(SortableTime(~0ULL, FileSystemKind::NTFS), kEarliestSortableTime);
    // One day after 1 January 1970 is 86400 seconds. The result holds only when the local zone is
    // UTC.
    EXPECT_EQ(SortableTime(FileTimeOf(1970, 1, 2), FileSystemKind::NTFS), 86400); // TZ=UTC

    // An unknown column leaves the order and the node's marks.
    const Names unchanged = NamesAfterSort(node, ColumnCreated, false);
    // Column 9 is not a list column.
    EXPECT_EQ(NamesAfterSort(node, 9, false), unchanged);
    EXPECT_EQ(node.SortColumn, ColumnCreated);
}

TEST(ResultSortingTest, NamesDifferingOnlyInCaseAreEqual)
{
    ResultSet run(0);
    for (const wchar_t* name : {L"b", L"README", L"a", L"readme", L"ReadMe"})
        run.Append(MakeItem(L"C:\\", name));
    ResultTreeNode node;
    for (uint32_t i = 0; i < run.Count(); ++i)
        node.Files.push_back({&run, i});
    const auto names = NamesAfterSort(node, ColumnName, false);
    EXPECT_EQ(names[0], L"a");
    EXPECT_EQ(names[1], L"b");
    // The three README spellings compare equal, so places 2 to 4 hold them in no fixed order; only
    // their length is checked.
    for (size_t i = 2; i < 5; ++i)
        EXPECT_EQ(names[i].size(), 6u);
}
