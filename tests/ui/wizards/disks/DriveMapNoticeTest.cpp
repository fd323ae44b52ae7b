// Drive-map entries that give no disk: each is named with its reason, in the words "Open disk
// image..." gives for the same file, once per wizard on whichever disk page opens first, and in
// the log.
#include "../support/WizardTestSupport.h"
#include "disk/LogicalDriveList.h"
#include "foundation/LanguageManager.h"
#include "support/FixtureImages.h"
#include "support/FuseFailingImage.h"
#include "support/ui/Eventually.h"
#include "support/ui/ScriptedDesktop.h"
#include "ui/wizards/disks/DiskImageProbe.h"
#include "ui/wizards/disks/DiskListEntries.h"
#include "ui/wizards/disks/DiskSelectionPage.h"
#include "ui/wizards/search/DiskAndFoldersSelectionPage.h"
#include "ui/wizards/search/SearchTypePage.h"
#include "ui/wizards/search/SearchWizardDlg.h"

#include <QListWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

namespace fs = std::filesystem;

namespace {

using Reason = UnusableDriveMapEntry::Reason;

// Each test gets the fat16 and physical fixture images plus a scratch folder named after the test,
// holding files that must give no disk: an empty file, 1024 zero bytes, 8192 bytes of no file
// system, and a plain text file. TearDown clears ONDREVO_DRIVE_MAP so that the next test starts
// from the machine's own devices.
class DriveMapNotice : public testing::Test
{
protected:
    void SetUp() override
    {
        LoadEnglishOnce();
        m_fat16 = ondrevo::test::FixtureImage("fat16");
        m_physical = ondrevo::test::FixtureImage("physical");
        ASSERT_FALSE(m_fat16.empty() || m_physical.empty());
        // The folder is named after the running test, so tests never share or overwrite each
        // other's files.
        m_folder = PrivateScratchFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
        std::ofstream(m_folder / "empty.img").close();
        // Two sectors of zeros: as #7 below it is listed as a disk, because a sector 0 of zeros
        // opens as a whole disk.
        std::ofstream(m_folder / "zeros.img") << std::string(1024, '\0');
        std::ofstream noise(m_folder / "noise.img", std::ios::binary);
        for (int i = 0; i < 8192; ++i)
            noise.put(static_cast<char>((i * 7919 + 13) % 251));
        std::ofstream text(m_folder / "notes.txt");
        for (int i = 0; i < 60; ++i)
            text << "Line " << i << " of a plain text file that is no disk at all.\n";
    }
    // Unset even when a test fails, since every listing call reads the map from the environment.
    void TearDown() override { unsetenv("ONDREVO_DRIVE_MAP"); }

    std::string Path(const char* name) const { return (m_folder / name).string(); }

    fs::path m_fat16, m_physical, m_folder;
};

TEST_F(DriveMapNotice, EveryEntryThatGivesNoDiskIsNamedWithItsReason)
{
    // Entries are split on ';'. C, #0, #5 and #7 give disks and must not be named. The ";;" empty
    // entry and the trailing ';' must not be named either, because the expected list below holds
    // neither. The entries after #7 cover each malformed shape: a path with no '=', two letters,
    // no letter, no path, and a disk number that is not a digit, is negative, or is missing.
    setenv("ONDREVO_DRIVE_MAP",
           ("C=" + m_fat16.string() + ";D=" + Path("missing.img") + ";E=" + Path("empty.img") +
            ";F=" + Path("noise.img") + ";G=" + m_physical.string() + ";#0=" + m_physical.string() +
            ";#1=" + Path("missing.img") + ";#2=" + Path("empty.img") + ";#3=" + Path("noise.img") +
            ";#4=" + Path("notes.txt") + ";#5=" + m_fat16.string() + ";#6=" + m_folder.string() +
            ";#7=" + Path("zeros.img") + ";;G:/path;HH=/x.img;=/x.img;I=;#x=/x.img;#-1=/x.img;#=/x.img;")
               .c_str(),
           1);
    // Unusable entries come back in the order they stand in the map, which lets the loop below
    // compare them index by index.
    const std::vector<UnusableDriveMapEntry> unusable = GetUnusableDriveMapEntries();
    const std::vector<std::pair<std::string, Reason>> expected = {
        {"D=" + Path("missing.img"), Reason::CouldNotOpen},
        {"E=" + Path("empty.img"), Reason::NotADiskImage},
        {"F=" + Path("noise.img"), Reason::NotADiskImage},
        {"G=" + m_physical.string(), Reason::WholeDisk},
        {"#1=" + Path("missing.img"), Reason::CouldNotOpen},
        {"#2=" + Path("empty.img"), Reason::NotADiskImage},
        // Refused by "Open disk image..." too; a volume image is a disk image there.
        {"#3=" + Path("noise.img"), Reason::NotADiskImage},
        {"#4=" + Path("notes.txt"), Reason::NotADiskImage},
        {"#6=" + m_folder.string(), Reason::NotAFileOrDisk},
        {"G:/path", Reason::NotADriveLetterOrDiskNumber},
        {"HH=/x.img", Reason::NotADriveLetterOrDiskNumber},
        {"=/x.img", Reason::NotADriveLetterOrDiskNumber},
        {"I=", Reason::NotADriveLetterOrDiskNumber},
        {"#x=/x.img", Reason::NotADriveLetterOrDiskNumber},
        {"#-1=/x.img", Reason::NotADriveLetterOrDiskNumber},
        {"#=/x.img", Reason::NotADriveLetterOrDiskNumber},
    };
    // Checked first so that the loop never reads past the end of unusable.
    ASSERT_EQ(unusable.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(unusable[i].Entry, expected[i].first);
        EXPECT_EQ(unusable[i].Why, expected[i].second) << unusable[i].Entry;
    }
    // The disk list offers the good disks only.
    std::vector<int32_t> listed;
    // Only #0 (physical), #5 (a volume image, taken as a disk) and #7 (zeros) survive; #1 to #4
    // and #6 are dropped, as are the lettered entries.
    for (const PhysicalDiskEntry& disk : ListPhysicalDisks())
        listed.push_back(disk.DiskNumber);
    // A disk whose partition sector was wiped is searched for its lost volumes.
    EXPECT_EQ(listed, (std::vector<int32_t>{0, 5, 7}));

    // Each key is returned as its own text, so the result shows which text key each reason picked
    // and needs no translation.
    const TextLookup keys = [](const char* key) { return std::wstring(key, key + std::strlen(key)); };
    // The layout is the header key, a blank line, then each entry with its reason on the next
    // line, and a blank line between entries.
    EXPECT_EQ(UnusableDriveMapText({unusable[0], unusable[3]}, keys),
              L"swdspTheseDriveMapEntriesCannotBeUsed\n\nD=" + fs::path(Path("missing.img")).wstring() +
                  L"\nswdspCouldNotOpenDiskImage\n\nG=" + m_physical.wstring() +
                  L"\nswdspTheFileHoldsAWholeDisk");
    // Index 8 is the #6 folder entry and index 9 is "G:/path", counting from D at index 0 in the
    // expected list above.
    EXPECT_EQ(UnusableDriveMapText({unusable[8], unusable[9]}, keys),
              L"swdspTheseDriveMapEntriesCannotBeUsed\n\n#6=" + m_folder.wstring() +
                  L"\nswdspTheFileIsNeitherARegularFileNorADisk\n\nG:/path"
                  L"\nswdspTheEntryIsNotADriveLetterOrDiskNumber");
    // No entries give an empty string, so nothing is shown when the map is clean.
    EXPECT_EQ(UnusableDriveMapText({}, keys), L"");

    // The machine's own devices are not the map's: nothing to name.
    unsetenv("ONDREVO_DRIVE_MAP");
    EXPECT_TRUE(GetUnusableDriveMapEntries().empty());
}

TEST_F(DriveMapNotice, EachWizardNamesThemOnceOnItsFirstDiskPageInOpenDiskImagesWords)
{
    // Captures the log, so that the lines written for each unusable entry can be searched for
    // below.
    CDebugLog log;
    // Records each message box and file dialog, and answers them from MessageAnswers and
    // PathAnswers in turn.
    CScriptedDesktop desktop;
    CFakeResultsSink sink;
    setenv("ONDREVO_DRIVE_MAP",
           ("C=" + m_fat16.string() + ";D=" + Path("missing.img") + ";E=" + Path("noise.img") + ";G:/path")
               .c_str(),
           1);
    const QString expectedText = QString::fromStdString(
        "These entries of ONDREVO_DRIVE_MAP give no disk to search:\n\nD=" + Path("missing.img") +
        "\nCould not open the disk image.\n\nE=" + Path("noise.img") +
        "\nThe file is not a valid disk image.\n\nG:/path\nThe entry is not a drive letter or disk number "
        "with a file: write C=/path/volume.img or #0=/path/disk.img.");

    // The Fast Search's page first.
    auto wizard = std::make_unique<CSearchWizardDlg>(nullptr, sink);
    wizard->show();
    desktop.MessageAnswers = {MessageAnswer::Ok};
    wizard->TypePage()->ChooseMethod(SearchMethod::Fast);
    ASSERT_EQ(wizard->GetActivePage(), wizard->FoldersSelectionPage());
    // The notice appears some time after the page opens, so the test waits for it instead of
    // counting at once.
    ASSERT_EVENTUALLY_EQ(desktop.CountOf(CScriptedDesktop::CallKind::Message), 1);
    // Only C gives a volume; D, E and the malformed entry do not appear in the list.
    EXPECT_EQ(wizard->FoldersSelectionPage()->DiskList()->topLevelItemCount(), 1);
    EXPECT_EQ(desktop.Calls.back().Caption, "Error");
    EXPECT_EQ(desktop.Calls.back().Text, expectedText);
    const std::string text = log.Text();
    for (const std::string& line :
         {"Drive map entry \"D=" + Path("missing.img") + "\" cannot be used: Could not open the disk image.",
          "Drive map entry \"E=" + Path("noise.img") +
              "\" cannot be used: The file is not a valid disk image.",
          std::string("Drive map entry \"G:/path\" cannot be used: The entry is not a drive letter or disk "
                      "number")})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    // Back and to the Complete Search's page, or another disk mode: not named again.
    wizard->OnBack();
    wizard->TypePage()->ChooseMethod(SearchMethod::Complete);
    CSWDiskSelectionPage* page = wizard->DiskSelectionPage();
    ASSERT_EQ(wizard->GetActivePage(), page);
    page->OnToggleDiskMode();
    // Lets any queued notice be shown before the count is checked, so that a second notice would
    // be caught.
    QCoreApplication::processEvents();
    EXPECT_EQ(desktop.CountOf(CScriptedDesktop::CallKind::Message), 1);

    // "Open disk image..." says the same of the same files.
    for (const char* name : {"missing.img", "noise.img"}) {
        desktop.PathAnswers = {QString::fromStdString(Path(name))};
        desktop.MessageAnswers = {MessageAnswer::Ok};
        // A negative result means the chosen file was refused.
        EXPECT_LT(page->OnOpenDiskImage(), 0);
        // The refusal's text must be the very line that follows the file's path in the drive-map
        // notice.
        EXPECT_TRUE(
            expectedText.contains(QString::fromStdString(Path(name)) + "\n" + desktop.Calls.back().Text))
            << desktop.Calls.back().Text.toStdString();
    }

    // A new wizard names them again, here on the Complete Search's page.
    wizard = std::make_unique<CSearchWizardDlg>(nullptr, sink);
    wizard->show();
    // Counted from here, because the desktop still holds the first wizard's calls.
    const int before = desktop.CountOf(CScriptedDesktop::CallKind::Message);
    desktop.MessageAnswers = {MessageAnswer::Ok};
    wizard->TypePage()->ChooseMethod(SearchMethod::Complete);
    ASSERT_EVENTUALLY_EQ(desktop.CountOf(CScriptedDesktop::CallKind::Message), before + 1);
    EXPECT_EQ(wizard->DiskSelectionPage()->DiskList()->count(), 1);
    EXPECT_EQ(desktop.Calls.back().Text, expectedText);
}

// A FIFO can block a reader's open for good; the listing runs on a thread so that, should it
// block, the test opens the FIFO's other end to let it go and fails instead of hanging.
// A whole disk whose sector 0 fails is offered, as its twin with sector 0 zeroed is; one none of
// whose sectors read is named, with the read's error.
TEST_F(DriveMapNotice, AFailingSectorZeroIsNoReasonAndADeadDiskNamesItsError)
{
    // Serves the physical image with sector 0 failing to read. Its twin with sector 0 zeroed opens
    // as a whole disk, so this entry must not be named.
    ondrevo::test::CFuseFailingImage failing(m_physical, {0});
    ONDREVO_REQUIRE_FUSE(failing);
    const fs::path image = m_folder / "dead.img";
    // Every sector of this image fails, so the probe gets no sector to read.
    ondrevo::test::CFuseFailingImage dead(image, MakeImageToFailWhole(image));
    ONDREVO_REQUIRE_FUSE(dead);
    setenv("ONDREVO_DRIVE_MAP", ("#0=" + failing.Path().string() + ";#1=" + dead.Path().string()).c_str(), 1);
    const std::vector<UnusableDriveMapEntry> unusable = GetUnusableDriveMapEntries();
    ASSERT_EQ(unusable.size(), 1u);
    EXPECT_EQ(unusable[0].Entry, "#1=" + dead.Path().string());
    EXPECT_EQ(unusable[0].Why, Reason::Unreadable);
    // The read's errno is kept, so the text can name the error.
    EXPECT_EQ(unusable[0].Error, EIO);
    const TextLookup english = [](const char* key) { return theLanguageManager.GetText(key); };
    // The reason text ends with the system's message for EIO.
    EXPECT_EQ(UnusableDriveMapText(unusable, english),
              english("swdspTheseDriveMapEntriesCannotBeUsed") + L"\n\n#1=" + dead.Path().wstring() +
                  L"\nThe disk image could not be read: Input/output error");
    std::vector<int32_t> listed;
    for (const PhysicalDiskEntry& disk : ListPhysicalDisks())
        listed.push_back(disk.DiskNumber);
    // Only the disk whose sector 0 fails is listed; the dead one is not.
    EXPECT_EQ(listed, std::vector<int32_t>{0});
}

TEST_F(DriveMapNotice, AFifoIsNamedAndNeverOpened)
{
    const fs::path fifo = m_folder / "pipe";
    // A FIFO with nobody at the other end, so an open for reading would wait for a writer.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    setenv("ONDREVO_DRIVE_MAP",
           ("C=" + fifo.string() + ";D=" + m_fat16.string() + ";#0=" + fifo.string() +
            ";#1=" + m_physical.string())
               .c_str(),
           1);
    struct Seen
    {
        std::vector<LogicalDriveInfo> Drives;
        std::vector<PhysicalDiskEntry> Disks;
        std::vector<UnusableDriveMapEntry> Unusable;
        DiskImageProbe Probe;
    };
    // fifo is captured by reference; the test waits for the thread to finish before fifo goes out
    // of scope.
    auto listing = std::async(std::launch::async, [&fifo] {
        Seen seen;
        GetLogicalDiskList(seen.Drives);
        seen.Disks = ListPhysicalDisks();
        seen.Unusable = GetUnusableDriveMapEntries();
        seen.Probe = ProbeDiskImage(fifo.wstring());
        return seen;
    });
    // The listing counts as blocked if it has not finished within the hang bound.
    const bool blocked = listing.wait_for(ondrevo::test::kHungTestBound) != std::future_status::ready;
    // Opening the FIFO read-write without blocking gives a waiting opener its other end, so the
    // open can return. This is repeated until the thread ends, so that get() below never waits for
    // good.
    while (listing.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        ::close(::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    // The assertion comes after the loop, so that a failing test has already let the thread go and
    // does not hang at the end of scope.
    ASSERT_FALSE(blocked) << "listing the drive map blocked on the FIFO";

    const Seen seen = listing.get();
    std::vector<char> searchable;
    for (const LogicalDriveInfo& drive : seen.Drives)
        if (drive.Valid)
            searchable.push_back(drive.DriveLetter);
    // Only D, the fat16 image, is a searchable volume; C's FIFO gives none.
    EXPECT_EQ(searchable, std::vector<char>{'D'});
    ASSERT_EQ(seen.Disks.size(), 1u);
    EXPECT_EQ(seen.Disks[0].DiskNumber, 1);
    ASSERT_EQ(seen.Unusable.size(), 2u);
    EXPECT_EQ(seen.Unusable[0].Entry, "C=" + fifo.string());
    EXPECT_EQ(seen.Unusable[0].Why, Reason::NotAFileOrDisk);
    EXPECT_EQ(seen.Unusable[1].Entry, "#0=" + fifo.string());
    EXPECT_EQ(seen.Unusable[1].Why, Reason::NotAFileOrDisk);
    // Probing the FIFO directly must not open it as an image either.
    EXPECT_NE(seen.Probe.Code, DiskImageProbe::Opened);
}

} // namespace
