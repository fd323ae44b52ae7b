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
        // Sources in which the run met sectors that could not be read.
        std::vector<DiskSource> WithUnreadableSectors = {};
    };
    const std::wstring sectors = L": some sectors could not be read (the log file names them)";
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
        // A run that met unreadable sectors says so in one line a disk, beside what it found.
        {"files found on a disk with bad sectors, read three times",
         2,
         {},
         {L"Physical disk 1" + sectors},
         {WholeDisk(1), WholeDisk(1), WholeDisk(1)}},
        {"nothing found on a volume with bad sectors",
         0,
         {},
         {L"No deleted files found", L"Logical disk (C:)" + sectors},
         {Volume('C')}},
        {"a disk that could not be read says only that",
         0,
         {{WholeDisk(1), EIO}},
         {L"Physical disk 1" + eio, L"Logical disk (D:)" + sectors},
         {WholeDisk(1), Volume('D')}},
    };
    const ResultTreeTexts texts = TestTreeTexts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ResultSet run(0);
        for (size_t i = 0; i < c.Files; ++i)
            run.Append(MakeItem(L"C:\\", L"file" + std::to_wstring(i) + L".txt"));
        for (const UnreadableSource& unread : c.Unreadable)
            run.NoteUnreadableSource(unread.Source, unread.Error);
        for (const DiskSource& source : c.WithUnreadableSectors)
            run.NoteUnreadableSectors(source);
        for (const PlaceholderTextIds ids :
             {PlaceholderTextIds{"fldftNoDeletedFilesFound", "fldftDiskCouldNotBeRead",
                                 "fldftSomeSectorsCouldNotBeRead"},
              PlaceholderTextIds{"fftNoDeletedFilesFound", "fftDiskCouldNotBeRead",
                                 "fftSomeSectorsCouldNotBeRead"}})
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
