#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "ResultTreeFixture.h"
#include "ui/main/models/RunPlaceholderTexts.h"

namespace {

DiskSource Volume(char letter)
{
    DiskSource source;
    source.DriveLetter = letter;
    return source;
}

DiskSource VolumeImage(const std::wstring& path)
{
    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = path;
    return source;
}

DiskSource WholeDisk(int32_t number)
{
    DiskSource source;
    source.Kind = DiskSourceKind::PhysicalDisk;
    source.DiskNumber = number;
    return source;
}

// What a finished run shows below its entry: a disk that could not be read says so with the error,
// in place of "No deleted files found"; a blank disk's run says that; a run with files says nothing.
TEST(RunPlaceholderTextsTest, AFailingDiskIsToldFromABlankOne)
{
    struct Case
    {
        const char* Name;
        size_t Files;
        std::vector<UnreadableSource> Unreadable;
        std::vector<std::wstring> Lines;
        // Sources in which the run met sectors that could not be read, with the count of one
        // reading and whether the log was written.
        std::vector<SourceSectorsUnread> WithUnreadableSectors = {};
        // Disks whose search was stopped before some of their volumes were analysed.
        std::vector<SourceFilesNotShown> NotShown = {};
    };
    // The count, and where the sectors are named: the log when it was written, else how to have
    // them named.
    // One sector is "it", more are "them".
    const auto sectors = [](uint64_t count, bool logged) {
        const std::wstring them = count == 1 ? L"it" : L"them";
        return L": could not read " + std::to_wstring(count) + L" of its sectors " +
               (logged ? L"(the log file names " + them + L")"
                       : L"(to have " + them +
                             L" named, turn on the log file in Options > Preferences > Log File and search "
                             L"again)");
    };
    const auto notShown = [](uint64_t count) {
        return L": files not shown: " + std::to_wstring(count) +
               L" (found in volumes not analyzed before the search was stopped)";
    };
    const std::wstring eio = L" could not be read: Input/output error";
    const Case cases[] = {
        {"files found", 2, {}, {}},
        {"blank disk", 0, {}, {L"No deleted files found"}},
        {"failing volume image",
         0,
         {{VolumeImage(L"/images/dead.img"), EIO}},
         {L"Logical disk (\"dead.img\")" + eio}},
        {"failing whole disk beside one that gave files",
         2,
         {{WholeDisk(1), EIO}},
         {L"Physical disk 1" + eio}},
        {"two failing volumes, one tried twice",
         0,
         {{Volume('C'), EIO}, {Volume('C'), EIO}, {Volume('D'), EACCES}},
         {L"Logical disk (C:)" + eio, L"Logical disk (D:) could not be read: Permission denied"}},
        {"a disk name with the text's own mark",
         0,
         {{VolumeImage(L"/images/100%s.img"), EIO}},
         {L"Logical disk (\"100%s.img\")" + eio}},
        // A run that met unreadable sectors says so in one line a disk, beside what it found, with
        // the largest count one reading of it met (the same sectors met again are not new ones).
        {"files found on a disk with bad sectors, read three times, the log written once",
         2,
         {},
         {L"Physical disk 1" + sectors(8, true)},
         {{WholeDisk(1), 8, false}, {WholeDisk(1), 3, true}, {WholeDisk(1), 8, false}}},
        {"one bad sector, the log written",
         1,
         {},
         {L"Logical disk (C:)" + sectors(1, true)},
         {{Volume('C'), 1, true}}},
        {"nothing found on a volume with one bad sector, the log off",
         0,
         {},
         {L"No deleted files found", L"Logical disk (C:)" + sectors(1, false)},
         {{Volume('C'), 1, false}}},
        {"a disk that could not be read says only that",
         0,
         {{WholeDisk(1), EIO}},
         {L"Physical disk 1" + eio, L"Logical disk (D:)" + sectors(2, false)},
         {{WholeDisk(1), 5, false}, {Volume('D'), 2, false}}},
        // A whole disk stopped a second time while its volumes were analysed: the files of the
        // volumes not analysed are counted beside it, after its bad sectors.
        {"files of volumes not analysed, noted twice",
         2,
         {},
         {L"Physical disk 0" + sectors(4, true), L"Physical disk 0" + notShown(370),
          L"Physical disk 2" + notShown(1)},
         {{WholeDisk(0), 4, true}},
         {{WholeDisk(0), 300}, {WholeDisk(2), 1}, {WholeDisk(0), 70}}},
    };
    const ResultTreeTexts texts = TestTreeTexts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ResultSet run(0);
        for (size_t i = 0; i < c.Files; ++i)
            run.Append(MakeItem(L"C:\\", L"file" + std::to_wstring(i) + L".txt"));
        for (const UnreadableSource& unread : c.Unreadable)
            run.NoteUnreadableSource(unread.Source, unread.Error);
        for (const SourceSectorsUnread& noted : c.WithUnreadableSectors)
            run.NoteUnreadableSectors(noted.Source, noted.Sectors, noted.Logged);
        for (const SourceFilesNotShown& noted : c.NotShown)
            run.NoteFilesNotShown(noted.Source, noted.Files);
        for (const PlaceholderTextIds ids :
             {PlaceholderTextIds{"fldftNoDeletedFilesFound", "fldftDiskCouldNotBeRead",
                                 "fldftSomeSectorsCouldNotBeRead", "fldftSomeSectorsCouldNotBeReadLogOff",
                                 "fldftFilesNotShown", "fldftOneSectorCouldNotBeRead",
                                 "fldftOneSectorCouldNotBeReadLogOff"},
              PlaceholderTextIds{"fftNoDeletedFilesFound", "fftDiskCouldNotBeRead",
                                 "fftSomeSectorsCouldNotBeRead", "fftSomeSectorsCouldNotBeReadLogOff",
                                 "fftFilesNotShown", "fftOneSectorCouldNotBeRead",
                                 "fftOneSectorCouldNotBeReadLogOff"}})
            EXPECT_EQ(RunPlaceholderTexts(run, texts, ids), c.Lines) << ids.CouldNotBeRead;
    }
}

// A run that read one disk and not another: the failing disk's line stands last below the run, with
// no check box, and checking the run checks every file it found.
TEST(RunPlaceholderTextsTest, TheLineBesideFoundFilesTakesNoCheckMark)
{
    ResultTreesHarness h;
    auto run = h.AddRun({MakeItem(L"C:\\a\\", L"one.txt"), MakeItem(L"C:\\", L"two.jpg")}, false);
    run->NoteUnreadableSource(WholeDisk(1), EIO);
    h.Intake.End(run);
    for (ResultTree* tree : {&h.Folders, &h.Types}) {
        ResultTreeEntry* root = tree->Top()->Children[0].get();
        ASSERT_GE(root->Children.size(), 2u);
        EXPECT_TRUE(root->Children.back()->Placeholder);
        EXPECT_EQ(root->Children.back()->Text, L"Physical disk 1 could not be read: Input/output error");
    }
    ResultTreeEntry* root = h.Folders.Top()->Children[0].get();
    h.Click(TreeRole::Folders, root);
    EXPECT_EQ(root->State, CheckChecked);
    EXPECT_EQ(root->Children.back()->State, CheckNone);
    EXPECT_EQ(h.Counters.ToUndeleteCount, 2);
    EXPECT_EQ(h.Types.Top()->Children[0]->State, CheckChecked);
    ExpectTreeInvariant(h.Folders);
    ExpectTreeInvariant(h.Types);
}

} // namespace
