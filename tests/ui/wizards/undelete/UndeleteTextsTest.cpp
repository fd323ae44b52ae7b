/*
 * Tests of the undelete wizard's texts: the values and truncated percent of the progress rows, the
 * result message and per-file lines built from a RecoveryOutcome, the choice of a none, one or
 * many text id by count, and the check that only a real folder is offered for opening. The message
 * cases trace each wording by its counts, from all files whole to one written shorter, with and
 * without a log file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "UndeleteTestSupport.h"
#include "ui/kits/CountText.h"
#include "ui/wizards/undelete/RecoveryResult.h"
#include "ui/wizards/undelete/UndeleteProgressRows.h"

using namespace ondrevo::undelete;
namespace fs = std::filesystem;

TEST(UndeleteProgressRows, CountsSizesAndTime)
{
    // Every value is given by name, so each row can be matched to its field.
    const auto values = UndeleteRowValues(
        {.FilesToDo = 1, .BytesToDo = 1234567, .FilesDone = 0, .BytesDone = 0, .ElapsedSeconds = 0});
    EXPECT_EQ(values[0], L"1");
    // Thousands are grouped with spaces: 1234567 reads "1 234 567".
    EXPECT_EQ(values[1], L"1 234 567");
    EXPECT_EQ(values[2], L"0");
    EXPECT_EQ(values[3], L"0");
    // The time row is filled even at zero seconds.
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

// Files written whole, written with zeros for unreadable parts, written shorter than their records
// state and not written are counted apart, each count worded as English has it.
TEST(RecoveryResult, MessageCountsEachKindApartInWordsThatFitTheCount)
{
    ondrevo::test::LoadEnglishTexts();
    struct Case
    {
        const char* Name;
        // In the cases below: files whole, paths with zeros for unreadable parts, files failed,
        // and paths written shorter.
        RecoveryOutcome Outcome;
        // An empty log path means the log is off, so the message asks to turn it on instead of
        // naming the file.
        const wchar_t* Log;
        std::wstring Message;
    };
    const std::wstring zeros =
        L"of the selected files were undeleted with parts that could not be read from the "
        L"disk: zeros stand in for those parts.";
    const Case cases[] = {
        {"all whole", {5, {}, 0, {}}, L"/var/log/ovq.log", L"Deleted files were successfully undeleted."},
        {"some failed",
         {2, {}, 3, {}},
         L"/var/log/ovq.log",
         L"2 of the selected files were undeleted whole.\n3 of the selected files could not be undeleted. "
         L"The "
         L"log file /var/log/ovq.log names each of them and says why."},
        {"all written, five with holes",
         {0, {"a", "b", "c", "d", "e"}, 0, {}},
         L"/var/log/ovq.log",
         L"None of the selected files was undeleted whole.\n5 " + zeros + L"\nThese files are listed below."},
        {"one of each, log off",
         {1, {"a"}, 1, {}},
         L"",
         L"1 of the selected files was undeleted whole.\n1 of the selected files was undeleted with parts "
         L"that "
         L"could not be read from the disk: zeros stand in for those parts.\nThis file is listed below.\n1 "
         L"of "
         L"the selected files could not be undeleted. Turn on the log file in the preferences to see which "
         L"one "
         L"and why."},
        {"one failed, log on",
         {3, {}, 1, {}},
         L"/var/log/ovq.log",
         L"3 of the selected files were undeleted whole.\n1 of the selected files could not be undeleted. "
         L"The "
         L"log file /var/log/ovq.log names it and says why."},
        // No zeros stand in for a file the volume ends in or a damaged size: it is said to be shorter.
        {"two written short, one of them with zeros too",
         {1, {"b"}, 0, {"a", "b"}},
         L"",
         L"1 of the selected files was undeleted whole.\n1 of the selected files was undeleted with parts "
         L"that "
         L"could not be read from the disk: zeros stand in for those parts.\n2 of the selected files were "
         L"undeleted shorter than their records state: the disk holds no more of them (the volume ends "
         L"before "
         L"them, or a damaged record states more than its data holds).\nThese files are listed below."},
        {"one written short",
         {0, {}, 0, {"a"}},
         L"",
         L"None of the selected files was undeleted whole.\n1 of the selected files was undeleted shorter "
         L"than "
         L"its record states: the disk holds no more of it (the volume ends before it, or a damaged record "
         L"states more than its data holds).\nThis file is listed below."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecoveryResultMessage(c.Outcome, c.Log), c.Message) << c.Name;

    // Each file is listed once, with what it lacks.
    const std::vector<IncompleteFileLine> lines = IncompleteFileLines({1, {"b", "c"}, 0, {"a", "b"}});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Path, "b");
    EXPECT_EQ(lines[0].What, L"zeros stand in for unreadable parts; shorter than its record states");
    EXPECT_EQ(lines[1].Path, "c");
    EXPECT_EQ(lines[1].What, L"zeros stand in for unreadable parts");
    EXPECT_EQ(lines[2].Path, "a");
    EXPECT_EQ(lines[2].What, L"shorter than its record states");
}

TEST(CountText, TheFormFitsTheCount)
{
    // Without a none form, zero takes the many form.
    const CountTextIds withNone{"many", "one", "none"};
    const CountTextIds withoutNone{"many", "one"};
    struct Case
    {
        uint64_t count;
        const char* withNone;
        const char* withoutNone;
    };
    const Case cases[] = {
        {0, "none", "many"}, {1, "one", "one"}, {2, "many", "many"}, {1000001, "many", "many"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(CountTextId(c.count, withNone), c.withNone) << c.count;
        EXPECT_STREQ(CountTextId(c.count, withoutNone), c.withoutNone) << c.count;
    }
}

TEST(RecoveryResult, OnlyARealFolderOpens)
{
    ondrevo::test::CTempFolder folder;
    // The results folder is the chosen folder with the prefix and "_UNDELETED" appended.
    EXPECT_EQ(ResultsFolderPath(folder.Slashed(), "OVQ"), folder.Slashed() + "OVQ_UNDELETED");
    const fs::path results = ResultsFolderPath(folder.Slashed(), "OVQ");
    // False until the folder exists; a link to a real folder, a plain file and an empty path are
    // all refused.
    EXPECT_FALSE(IsOpenableFolder(results.string()));
    fs::create_directory(results);
    EXPECT_TRUE(IsOpenableFolder(results.string()));
    fs::create_directory_symlink(results, folder.Path() / "link");
    EXPECT_FALSE(IsOpenableFolder((folder.Path() / "link").string()));
    std::ofstream(folder.Path() / "file.desktop") << "[Desktop Entry]";
    EXPECT_FALSE(IsOpenableFolder((folder.Path() / "file.desktop").string()));
    EXPECT_FALSE(IsOpenableFolder(""));
}
