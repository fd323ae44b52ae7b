// Drive-map entries that give no disk: each is named with its reason, in the words "Open disk
// image..." gives for the same file, once the disk page opens, and in the log.
#include "../support/WizardTestSupport.h"
#include "disk/LogicalDriveList.h"
#include "support/FixtureImages.h"
#include "support/ui/Eventually.h"
#include "support/ui/ScriptedDesktop.h"
#include "ui/wizards/disks/DiskListEntries.h"
#include "ui/wizards/disks/DiskSelectionPage.h"
#include "ui/wizards/search/SearchTypePage.h"
#include "ui/wizards/search/SearchWizardDlg.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

using Reason = UnusableDriveMapEntry::Reason;

class DriveMapNotice : public testing::Test
{
protected:
    void SetUp() override
    {
        LoadEnglishOnce();
        m_fat16 = ondrevo::test::FixtureImage("fat16");
        m_physical = ondrevo::test::FixtureImage("physical");
        ASSERT_FALSE(m_fat16.empty() || m_physical.empty());
        m_folder = PrivateScratchFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
        std::ofstream(m_folder / "empty.img").close();
        std::ofstream noise(m_folder / "noise.img", std::ios::binary);
        for (int i = 0; i < 8192; ++i)
            noise.put(static_cast<char>((i * 7919 + 13) % 251));
    }
    void TearDown() override { unsetenv("ONDREVO_DRIVE_MAP"); }

    std::string Path(const char* name) const { return (m_folder / name).string(); }

    fs::path m_fat16, m_physical, m_folder;
};

TEST_F(DriveMapNotice, EveryEntryThatGivesNoDiskIsNamedWithItsReason)
{
    setenv("ONDREVO_DRIVE_MAP",
           ("C=" + m_fat16.string() + ";D=" + Path("missing.img") + ";E=" + Path("empty.img") +
            ";F=" + Path("noise.img") + ";G=" + m_physical.string() + ";#0=" + m_physical.string() +
            ";#1=" + Path("missing.img") + ";#2=" + Path("empty.img") + ";#3=" + Path("noise.img"))
               .c_str(),
           1);
    const std::vector<UnusableDriveMapEntry> unusable = GetUnusableDriveMapEntries();
    const std::vector<std::pair<std::string, Reason>> expected = {
        {"D=" + Path("missing.img"), Reason::CouldNotOpen},
        {"E=" + Path("empty.img"), Reason::NotADiskImage},
        {"F=" + Path("noise.img"), Reason::NotADiskImage},
        {"G=" + m_physical.string(), Reason::WholeDisk},
        {"#1=" + Path("missing.img"), Reason::CouldNotOpen},
        {"#2=" + Path("empty.img"), Reason::NotADiskImage},
    };
    ASSERT_EQ(unusable.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(unusable[i].Entry, expected[i].first);
        EXPECT_EQ(unusable[i].Why, expected[i].second) << unusable[i].Entry;
    }

    const TextLookup keys = [](const char* key) { return std::wstring(key, key + std::strlen(key)); };
    EXPECT_EQ(UnusableDriveMapText({unusable[0], unusable[3]}, keys),
              L"swdspTheseDriveMapEntriesCannotBeUsed\n\nD=" + fs::path(Path("missing.img")).wstring() +
                  L"\nswdspCouldNotOpenDiskImage\n\nG=" + m_physical.wstring() +
                  L"\nswdspTheFileHoldsAWholeDisk");
    EXPECT_EQ(UnusableDriveMapText({}, keys), L"");

    // The machine's own devices are not the map's: nothing to name.
    unsetenv("ONDREVO_DRIVE_MAP");
    EXPECT_TRUE(GetUnusableDriveMapEntries().empty());
}

TEST_F(DriveMapNotice, TheDiskPageNamesThemOnceInOpenDiskImagesWords)
{
    CDebugLog log;
    CScriptedDesktop desktop;
    CFakeResultsSink sink;
    setenv("ONDREVO_DRIVE_MAP",
           ("C=" + m_fat16.string() + ";D=" + Path("missing.img") + ";E=" + Path("noise.img")).c_str(), 1);
    CSearchWizardDlg wizard(nullptr, sink);
    wizard.show();
    desktop.MessageAnswers = {MessageAnswer::Ok};
    wizard.TypePage()->ChooseMethod(SearchMethod::Complete);
    CSWDiskSelectionPage* page = wizard.DiskSelectionPage();
    ASSERT_EQ(wizard.GetActivePage(), page);
    EXPECT_EVENTUALLY_EQ(desktop.CountOf(CScriptedDesktop::CallKind::Message), 1);
    EXPECT_EQ(page->DiskList()->count(), 1);
    const CScriptedDesktop::Call notice = desktop.Calls.back();
    EXPECT_EQ(notice.Caption, "Error");
    EXPECT_EQ(notice.Text,
              QString::fromStdString("These entries of ONDREVO_DRIVE_MAP give no disk to search:\n\nD=" +
                                     Path("missing.img") + "\nCould not open the disk image.\n\nE=" +
                                     Path("noise.img") + "\nThe file is not a valid disk image."));
    const std::string text = log.Text();
    EXPECT_NE(text.find("Drive map entry \"D=" + Path("missing.img") +
                        "\" cannot be used: Could not open the disk image."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Drive map entry \"E=" + Path("noise.img") +
                        "\" cannot be used: The file is not a valid disk image."),
              std::string::npos);

    // "Open disk image..." says the same of the same files.
    for (const char* name : {"missing.img", "noise.img"}) {
        desktop.PathAnswers = {QString::fromStdString(Path(name))};
        desktop.MessageAnswers = {MessageAnswer::Ok};
        EXPECT_LT(page->OnOpenDiskImage(), 0);
        EXPECT_TRUE(
            notice.Text.contains(QString::fromStdString(Path(name)) + "\n" + desktop.Calls.back().Text))
            << desktop.Calls.back().Text.toStdString();
    }

    // Back and in again, or another disk mode: named once only.
    const int messages = desktop.CountOf(CScriptedDesktop::CallKind::Message);
    wizard.OnBack();
    wizard.TypePage()->ChooseMethod(SearchMethod::Complete);
    page->OnToggleDiskMode();
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(desktop.CountOf(CScriptedDesktop::CallKind::Message), messages);
}

} // namespace
