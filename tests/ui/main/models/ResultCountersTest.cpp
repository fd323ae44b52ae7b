/*
 * Checks two things. SetFileChecked changes the count, the size and the per-drive tally only when
 * asked for a state different from the item's Selected flag. StatusCounterText formats a label
 * with a count and an optional size. The test flips Selected itself after each call, just as the
 * tallies expect.
 */
#include <gtest/gtest.h>

#include "ResultTreeFixture.h"
#include "ui/main/models/ResultCounters.h"

TEST(ResultCountersTest, SetFileCheckedCountsOnlyRealChangesPerSource)
{
    ResultCounters counters;
    SelectedFilesPerDrive perDrive;
    FoundItem onC = MakeItem(L"C:\\a\\", L"x.txt", 100);
    // 5'000'000'000 bytes exceed the 32-bit range, so the total shows that sizes add without
    // truncation.
    FoundItem onDisk = MakeItem(L"Disk0_2048:\\", L"y.txt", 5'000'000'000ULL);

    SetFileChecked(counters, perDrive, onC, true);
    onC.Selected = true;
    SetFileChecked(counters, perDrive, onC, true); // already selected: nothing
    SetFileChecked(counters, perDrive, onDisk, false); // not selected: nothing
    SetFileChecked(counters, perDrive, onDisk, true);
    onDisk.Selected = true;
    EXPECT_EQ(counters.ToUndeleteCount, 2);
    EXPECT_EQ(counters.ToUndeleteSize, 5'000'000'100ULL);
    EXPECT_EQ(perDrive.at(L"C"), 1);
    // The tally key is the path's part before the colon, here including its "_2048".
    EXPECT_EQ(perDrive.at(L"Disk0_2048"), 1);

    SetFileChecked(counters, perDrive, onC, false);
    onC.Selected = false;
    EXPECT_EQ(counters.ToUndeleteCount, 1);
    EXPECT_EQ(counters.ToUndeleteSize, 5'000'000'000ULL);
    ASSERT_TRUE(perDrive.contains(L"C")); // the entry stays, at 0
    EXPECT_EQ(perDrive.at(L"C"), 0);
}

TEST(ResultCountersTest, StatusTexts)
{
    // The text needs the language file, which is loaded only when no language is present yet.
    if (theLanguageManager.GetLanguageCount() == 0)
        theLanguageManager.LoadDefaultLanguage();
    EXPECT_EQ(StatusCounterText(L"Deleted", 0, 0), L"Deleted: 0");
    // 2048 bytes are shown as "2 KB", while a zero size shows no bracket at all.
    EXPECT_EQ(StatusCounterText(L"Deleted", 3, 2048), L"Deleted: 3 (2 KB)");
}
