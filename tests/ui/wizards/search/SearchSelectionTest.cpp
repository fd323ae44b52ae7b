// What the method links, the folders page and the search page's start put into the search selection.
#include "../support/WizardTestSupport.h"
#include "platform/KeyStore.h"
#include "support/TestPaths.h"
#include "ui/wizards/search/FolderSelectionList.h"
#include "ui/wizards/search/FolderVolumeMap.h"
#include "ui/wizards/search/SearchMethodSelection.h"

#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Builds a drive with a default size of 1 << 20 = 1 048 576 bytes that is marked valid, so each
// entry in kDrives differs from a plain drive only in what it passes.
LogicalDriveInfo Drive(char letter, FileSystemKind fs, uint64_t size = 1 << 20, bool valid = true)
{
    LogicalDriveInfo drive;
    drive.DriveLetter = letter;
    drive.FileSystem = fs;
    drive.Size = size;
    drive.Valid = valid;
    return drive;
}

// Valid and invalid drives, every file system kind and an empty one.
const std::vector<LogicalDriveInfo> kDrives = {
    Drive('C', FileSystemKind::NTFS),
    Drive('D', FileSystemKind::FAT32),
    Drive('E', FileSystemKind::FAT12),
    Drive('F', FileSystemKind::FAT16, 0),
    Drive('G', FileSystemKind::CDFS),
    Drive('H', FileSystemKind::Unknown),
    Drive('I', FileSystemKind::FAT16, 1, false),
    Drive('J', FileSystemKind::FAT16),
};

// Keeps the folders' order, so the comparisons below check the order of the paths as well as the
// paths themselves.
std::vector<std::wstring> Paths(const std::vector<SelectedFolder>& folders)
{
    std::vector<std::wstring> paths;
    for (const SelectedFolder& folder : folders) {
        paths.push_back(folder.Path);
    }
    return paths;
}

// The RecycleBin method empties both disk lists and lists three recycle folders per drive, in
// drive order. The expected list takes C, D, E and J and leaves out F (size 0), G (CDFS), H
// (Unknown) and I (not valid).
TEST(SearchMethodSelection, RecycleBinTakesThreeFoldersPerSearchableDrive)
{
    SearchSelection selection;
    // The disk lists start non-empty, so the checks below show that the call clears them.
    selection.SelectedLogicalDisks.push_back({});
    selection.SelectedPhysicalDisks.push_back({});
    PrepareSearchSelection(selection, SearchMethod::RecycleBin, kDrives, std::nullopt);
    EXPECT_EQ(selection.CurrentSearchMethod, SearchMethod::RecycleBin);
    EXPECT_TRUE(selection.SelectedLogicalDisks.empty());
    EXPECT_TRUE(selection.SelectedPhysicalDisks.empty());
    EXPECT_EQ(Paths(selection.SelectedFolders),
              (std::vector<std::wstring>{L"C:\\RECYCLER", L"C:\\RECYCLED", L"C:\\$RECYCLE.BIN",
                                         L"D:\\RECYCLER", L"D:\\RECYCLED", L"D:\\$RECYCLE.BIN",
                                         L"E:\\RECYCLER", L"E:\\RECYCLED", L"E:\\$RECYCLE.BIN",
                                         L"J:\\RECYCLER", L"J:\\RECYCLED", L"J:\\$RECYCLE.BIN"}));

    // A second call with only a CDFS drive leaves no folders, so the twelve folders from the first
    // call are replaced, not kept.
    PrepareSearchSelection(selection, SearchMethod::RecycleBin, {Drive('G', FileSystemKind::CDFS)},
                           std::nullopt);
    EXPECT_TRUE(selection.SelectedFolders.empty());
}

// With no cache folder given, each of these methods clears a stale folder and a stale logical disk
// from earlier.
TEST(SearchMethodSelection, EveryLinkStartsFromEmptySelections)
{
    for (SearchMethod method :
         {SearchMethod::Fast, SearchMethod::Complete, SearchMethod::TemporaryInternetFiles}) {
        SearchSelection selection;
        selection.SelectedFolders.push_back({L"C:\\old", false});
        selection.SelectedLogicalDisks.push_back({});
        PrepareSearchSelection(selection, method, kDrives, std::nullopt);
        EXPECT_EQ(selection.CurrentSearchMethod, method);
        EXPECT_TRUE(selection.SelectedFolders.empty());
        EXPECT_TRUE(selection.SelectedLogicalDisks.empty());
    }
    SearchSelection selection;
    // With a cache folder given, TemporaryInternetFiles selects just that folder, and
    // %USERPROFILE% is kept unexpanded.
    PrepareSearchSelection(selection, SearchMethod::TemporaryInternetFiles, kDrives, L"%USERPROFILE%\\Cache");
    EXPECT_EQ(Paths(selection.SelectedFolders), std::vector<std::wstring>{L"%USERPROFILE%\\Cache"});
}

// ReadInternetCacheFolder returns the Cache value of the Shell Folders key. It returns nothing
// when the key is missing, when the key has no Cache value, or when the value is too long.
TEST(SearchMethodSelection, CacheFolderComesFromTheShellFoldersKeyAsStored)
{
    const auto file = PrivateScratchFolder("cache-key") / "store.xml";
    // Gives the owner full rights on the scratch folder so the store can create and write its file
    // there.
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all);
    ondrevo::platform::CKeyStore store(file);
    // An empty store has no Shell Folders key, so nothing is read.
    EXPECT_FALSE(ReadInternetCacheFolder(store));

    const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    ASSERT_EQ(store.CreateKey(key), 0);
    // The key now exists but has no Cache value, so there is still nothing to read.
    EXPECT_FALSE(ReadInternetCacheFolder(store));
    store.SetValue(key, L"Cache",
                   ondrevo::platform::RegistryValue::Text(L"%USERPROFILE%\\Temporary Internet Files"));
    // The text comes back as it was stored, with no expansion of the variable in it.
    EXPECT_EQ(ReadInternetCacheFolder(store), L"%USERPROFILE%\\Temporary Internet Files");
    // A value longer than the read buffer is not taken.
    store.SetValue(key, L"Cache", ondrevo::platform::RegistryValue::Text(std::wstring(40000, L'x')));
    EXPECT_FALSE(ReadInternetCacheFolder(store));
}

// MarkFoldersOnSelectedDisks sets OnSelectedDisk from the drive letters of the selected logical
// disks. Only D is selected here.
TEST(SearchMethodSelection, FoldersOnAWholeScannedDiskAreMarked)
{
    SearchSelection selection;
    selection.SelectedFolders = {{L"C:\\a", true}, {L"D:\\b", false}, {L"c:\\c", false}, {L"", false}};
    DiskSource disk;
    disk.DriveLetter = 'D';
    selection.SelectedLogicalDisks.push_back(disk);
    MarkFoldersOnSelectedDisks(selection);
    // This folder came in marked, but C is not a selected disk, so the mark is cleared, not kept.
    EXPECT_FALSE(selection.SelectedFolders[0].OnSelectedDisk);
    EXPECT_TRUE(selection.SelectedFolders[1].OnSelectedDisk);
    EXPECT_FALSE(selection.SelectedFolders[2].OnSelectedDisk);
    // A folder with an empty path is never marked.
    EXPECT_FALSE(selection.SelectedFolders[3].OnSelectedDisk);
}

// With an empty documents path the list holds only the ticked Recycle Bin row and the add row.
// AddFolder inserts new folders in front of the add row and refuses a path that is already listed.
TEST(FolderSelectionList, RecycleBinRowIsFoundByRoleWithoutADocumentsFolder)
{
    CFolderSelectionList list(L"");
    ASSERT_EQ(list.Rows().size(), 2u);
    EXPECT_EQ(list.Rows()[0].Kind, CFolderSelectionList::RowKind::RecycleBin);
    EXPECT_TRUE(list.Rows()[0].Ticked);
    EXPECT_TRUE(list.AddFolder(L"D:\\photos"));
    EXPECT_FALSE(list.AddFolder(L"D:\\photos"));
    ASSERT_EQ(list.Rows().size(), 3u);
    EXPECT_EQ(list.Rows()[1].Path, L"D:\\photos");
    EXPECT_EQ(list.Rows()[2].Kind, CFolderSelectionList::RowKind::AddRow);

    // The added folder is a folder, the Recycle Bin row stands for the recycle folders.
    const std::vector<LogicalDriveInfo> listed = {Drive('C', FileSystemKind::NTFS),
                                                  Drive('D', FileSystemKind::FAT32)};
    // The flags pair up with the listed drives. C, flagged true, gives no recycle folders; D,
    // flagged false, gives its three. The ticked added folder follows them.
    EXPECT_EQ(
        Paths(list.TickedFolders(listed, {true, false})),
        (std::vector<std::wstring>{L"D:\\RECYCLER", L"D:\\RECYCLED", L"D:\\$RECYCLE.BIN", L"D:\\photos"}));
}

// A documents folder adds a ticked row between an unticked Recycle Bin row and the add row.
TEST(FolderSelectionList, TicksDecideNextAndTheAddRowNeverTakesOne)
{
    CFolderSelectionList list(L"C:\\home\\docs");
    ASSERT_EQ(list.Rows().size(), 3u);
    EXPECT_FALSE(list.Rows()[0].Ticked);
    EXPECT_TRUE(list.AnyFolderTicked());
    list.SetTicked(1, false);
    EXPECT_FALSE(list.AnyFolderTicked());
    list.SetTicked(2, true);
    // Ticking the add row does not count as a ticked folder.
    EXPECT_FALSE(list.AnyFolderTicked());
    list.SetTicked(0, true);
    // With no drives listed, the ticked Recycle Bin row adds nothing, and only the documents
    // folder is left.
    EXPECT_EQ(Paths(list.TickedFolders({}, {})), std::vector<std::wstring>{L"C:\\home\\docs"});
}

// A recycle folder that was added by hand is not listed a second time when the Recycle Bin row for
// the same drive adds its three folders.
TEST(FolderSelectionList, RecycleFoldersAreAddedOnce)
{
    CFolderSelectionList list(L"");
    list.AddFolder(L"C:\\RECYCLER");
    EXPECT_EQ(Paths(list.TickedFolders({Drive('C', FileSystemKind::FAT16)}, {false})),
              (std::vector<std::wstring>{L"C:\\RECYCLER", L"C:\\RECYCLED", L"C:\\$RECYCLE.BIN"}));
}

// Lines in mountinfo form yield the device from the major:minor field, then the root and the mount
// point, each with \040 read as a space. A line that does not parse, such as "garbage", is
// dropped.
TEST(FolderVolumeMap, ParsesMountInfoWithEscapes)
{
    const auto mounts = ParseMountInfo("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                       "40 22 7:3 /sub\\040dir /mnt/my\\040disk rw - vfat /dev/loop3 rw\n"
                                       "garbage\n");
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[1].Device, makedev(7, 3));
    EXPECT_EQ(mounts[1].Root, "/sub dir");
    EXPECT_EQ(mounts[1].MountPoint, "/mnt/my disk");
}

// The mapped path is made from the lettered volume that holds the device, the mount's root and the
// rest of the folder below its mount point. For example, /srv/bound/x gives "/photos/2020" plus
// "x", so D:\photos\2020\x.
TEST(FolderVolumeMap, MapsAFolderBelowItsMountToTheVolumePath)
{
    const std::vector<MountEntry> mounts = {
        {makedev(8, 1), "/", "/"},
        {makedev(7, 3), "/", "/mnt/fat"},
        {makedev(7, 3), "/photos/2020", "/srv/bound"},
        {makedev(7, 5), "/", "/mnt/fat/inner"},
        {makedev(0, 40), "/", "/tmp"},
    };
    const std::vector<LetteredVolume> volumes = {
        {'C', {makedev(8, 1)}}, {'E', {makedev(7, 5)}}, {'D', {makedev(9, 9), makedev(7, 3)}}};
    // Each case gives a folder, the device it lies on, and the expected volume path and mount
    // point; nullopt means no answer is expected.
    struct Case
    {
        const char* folder;
        dev_t device;
        std::optional<std::wstring> mapped;
        std::optional<std::string> mountPoint;
    };
    // /mnt/fat/inner/y takes the deeper mount on 7:5. /mnt/fatter is not below /mnt/fat, and "/"
    // is on another device, so it gets neither answer. /tmp has a mount but no lettered volume, so
    // it gets a mount point and no path. D's second device, 7:3, is the one that matches.
    const Case cases[] = {
        {"/home/user/docs", makedev(8, 1), L"C:\\home\\user\\docs", "/"},
        {"/", makedev(8, 1), L"C:\\", "/"},
        {"/mnt/fat", makedev(7, 3), L"D:\\", "/mnt/fat"},
        {"/mnt/fat/a/b", makedev(7, 3), L"D:\\a\\b", "/mnt/fat"},
        {"/srv/bound/x", makedev(7, 3), L"D:\\photos\\2020\\x", "/srv/bound"},
        {"/mnt/fat/inner/y", makedev(7, 5), L"E:\\y", "/mnt/fat/inner"},
        {"/mnt/fatter", makedev(7, 3), std::nullopt, std::nullopt},
        {"/tmp/scratch", makedev(0, 40), std::nullopt, "/tmp"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MapFolderToVolumePath(c.folder, c.device, mounts, volumes), c.mapped) << c.folder;
        EXPECT_EQ(MountPointOf(c.folder, c.device, mounts), c.mountPoint) << c.folder;
    }
}

// The same lookups on the real file system give nothing for a folder that does not exist, and give
// /proc for /proc/self.
TEST(FolderVolumeMap, AFolderOnNoLetteredVolumeIsRefused)
{
    EXPECT_FALSE(MapFolderToVolume("/nonexistent/folder/for/sure"));
    EXPECT_FALSE(FolderMountPoint("/nonexistent/folder/for/sure"));
    EXPECT_EQ(FolderMountPoint("/proc/self"), "/proc");
    // The build folder lies on no volume of the test's drive map.
    setenv("ONDREVO_DRIVE_MAP", "C=/nonexistent.img", 1);
    EXPECT_FALSE(MapFolderToVolume(ondrevo::test::BuildScratchDir().string()));
    unsetenv("ONDREVO_DRIVE_MAP");
}

} // namespace
