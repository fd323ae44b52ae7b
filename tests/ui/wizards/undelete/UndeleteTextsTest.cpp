#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "UndeleteTestSupport.h"
#include "ui/wizards/undelete/RecoveryResult.h"
#include "ui/wizards/undelete/UndeleteProgressRows.h"

using namespace ondrevo::undelete;
namespace fs = std::filesystem;

TEST(UndeleteProgressRows, CountsSizesAndTime)
{
    const auto values = UndeleteRowValues(
        {.FilesToDo = 1, .BytesToDo = 1234567, .FilesDone = 0, .BytesDone = 0, .ElapsedSeconds = 0});
    EXPECT_EQ(values[0], L"1");
    EXPECT_EQ(values[1], L"1 234 567");
    EXPECT_EQ(values[2], L"0");
    EXPECT_EQ(values[3], L"0");
    EXPECT_FALSE(values[4].empty());
}

TEST(UndeleteProgressRows, PercentIsTruncated)
{
    struct Case
    {
        uint32_t done, toDo;
        int percent;
    } cases[] = {{0, 1, 0}, {1, 1, 100}, {1, 3, 33}, {2, 3, 66}, {0, 0, 0}, {999, 1000, 99}};
    for (const Case& c : cases)
        EXPECT_EQ(UndeletePercent(c.done, c.toDo), c.percent) << c.done << "/" << c.toDo;
}

// Files written whole, written with zeros for unreadable parts, and not written are counted apart.
TEST(RecoveryResult, MessageCountsWholeFilesFilesWithHolesAndFailuresApart)
{
    ondrevo::test::LoadEnglishTexts();
    struct Case
    {
        const char* Name;
        RecoveryOutcome Outcome;
        const wchar_t* Log;
        std::wstring Message;
    };
    const std::wstring holes =
        L"of the selected files were undeleted with parts that could not be read from the disk: zeros "
        L"stand in for those parts. They are listed below.";
    const Case cases[] = {
        {"all whole", {5, {}, 0}, L"/var/log/ovq.log", L"Deleted files were successfully undeleted."},
        {"some failed",
         {2, {}, 3},
         L"/var/log/ovq.log",
         L"2 of the selected files were undeleted whole.\n3 of the selected files could not be undeleted. "
         L"The "
         L"log file /var/log/ovq.log names each of them and says why."},
        {"all written, five with holes",
         {0, {"a", "b", "c", "d", "e"}, 0},
         L"/var/log/ovq.log",
         L"0 of the selected files were undeleted whole.\n5 " + holes},
        {"one of each, log off",
         {1, {"a"}, 1},
         L"",
         L"1 of the selected files were undeleted whole.\n1 " + holes +
             L"\n1 of the selected files could not be undeleted. Turn on the log file in the preferences to "
             L"see which ones and why."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecoveryResultMessage(c.Outcome, c.Log), c.Message) << c.Name;
}

TEST(RecoveryResult, OnlyARealFolderOpens)
{
    ondrevo::test::CTempFolder folder;
    EXPECT_EQ(ResultsFolderPath(folder.Slashed(), "OVQ"), folder.Slashed() + "OVQ_UNDELETED");
    const fs::path results = ResultsFolderPath(folder.Slashed(), "OVQ");
    EXPECT_FALSE(IsOpenableFolder(results.string()));
    fs::create_directory(results);
    EXPECT_TRUE(IsOpenableFolder(results.string()));
    fs::create_directory_symlink(results, folder.Path() / "link");
    EXPECT_FALSE(IsOpenableFolder((folder.Path() / "link").string()));
    std::ofstream(folder.Path() / "file.desktop") << "[Desktop Entry]";
    EXPECT_FALSE(IsOpenableFolder((folder.Path() / "file.desktop").string()));
    EXPECT_FALSE(IsOpenableFolder(""));
}
