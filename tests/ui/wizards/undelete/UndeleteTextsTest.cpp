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

TEST(RecoveryResult, MessageSaysHowManyFailed)
{
    ondrevo::test::LoadEnglishTexts();
    EXPECT_EQ(RecoveryResultMessage(0, L"/var/log/ovq.log"), L"Deleted files were successfully undeleted.");
    const std::wstring withLog = RecoveryResultMessage(3, L"/var/log/ovq.log");
    EXPECT_EQ(withLog,
              L"3 of the selected files could not be undeleted. The log file /var/log/ovq.log names each "
              L"of them and says why.");
    const std::wstring withoutLog = RecoveryResultMessage(12, L"");
    EXPECT_EQ(withoutLog.rfind(L"12 of the selected files could not be undeleted.", 0), 0u);
    EXPECT_NE(withoutLog.find(L"preferences"), std::wstring::npos);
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
