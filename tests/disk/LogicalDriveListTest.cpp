/*
 * Tests three things: how each kind of disk source is named for display, how a volume map read
 * from a fake sysfs tree, mountinfo file and dev folder gives out and keeps drive letters, and how
 * the logical drive list reads images named in a drive map. Each test builds its inputs in a
 * scratch folder. The drive-map test also checks the log lines written between "In GLDL" and "Out
 * GLDL".
 */
#include "disk/LogicalDriveList.h"

#include <gtest/gtest.h>

#include "DiskTestSupport.h"
#include "foundation/LanguageManager.h"
#include "platform/VolumeMap.h"

using namespace disktest;

namespace {

// Creates the parent folders first, so a deep sysfs-style path can be written in one call, and
// ends the text with a newline.
void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text << "\n";
}

TEST(SourceDisplayName, NamesEachKindInEnglish)
{
    CLanguageManager& languages = theLanguageManager;
    // Loads the default language only when none is loaded yet, so the test works whether or not an
    // earlier test loaded one.
    if (languages.GetLanguageCount() == 0) {
        ASSERT_EQ(languages.LoadDefaultLanguage(), 0);
    }
    struct Case
    {
        DiskSourceKind kind;
        int32_t disk;
        uint64_t start;
        const wchar_t* path;
        const wchar_t* name;
    };
    // Each kind shows only the fields it uses. A logical disk shows the letter C set below,
    // partitions show the disk number and start sector, and images show only the file name of
    // ImagePath. 5000000000 is above 32 bits and must print in full.
    const Case cases[] = {
        {DiskSourceKind::LogicalDisk, 0, 0, L"", L"Logical disk (C:)"},
        {DiskSourceKind::PartitionOnPhysicalDisk, 0, 63, L"", L"Physical disk 0 / Logical disk 63"},
        {DiskSourceKind::LogicalDiskImage, 0, 0, L"/img/vol.img", L"Logical disk (\"vol.img\")"},
        {DiskSourceKind::PartitionInPhysicalDiskImage, 0, 5000000000ull, L"/img/disk1.img",
         L"Physical disk \"disk1.img\" / Logical disk 5000000000"},
        {DiskSourceKind::PhysicalDisk, 2, 0, L"", L"Physical disk 2"},
        {DiskSourceKind::PhysicalDiskImage, 0, 0, L"/img/disk1.img", L"Physical disk (\"disk1.img\")"},
    };
    for (const Case& c : cases) {
        DiskSource source;
        source.Kind = c.kind;
        source.DriveLetter = 'C';
        source.DiskNumber = c.disk;
        source.StartSector = c.start;
        source.ImagePath = c.path;
        EXPECT_EQ(GetDiskSourceDisplayName(source), c.name);
    }
}

TEST(VolumeMap, GivesLettersToPartitionsAndBareDisksAndKeepsThem)
{
    ScratchFolder folder;
    const fs::path sys = folder / "sys";
    const fs::path dev = folder / "dev";
    // The fake tree holds sda, a fixed disk with two partitions, plus a bare removable stick sdb,
    // an empty CD drive sr0, loop devices with and without a backing file, and zram0. The expected
    // volumes are loop1, sda1, sda2, sdb and sr0.
    WriteText(sys / "block/sda/removable", "0");
    WriteText(sys / "block/sda/size", "2048");
    WriteText(sys / "block/sda/sda1/partition", "1");
    WriteText(sys / "block/sda/sda1/dev", "8:1");
    WriteText(sys / "block/sda/sda1/size", "1024");
    WriteText(sys / "block/sda/sda2/partition", "2");
    WriteText(sys / "block/sda/sda2/size", "512");
    WriteText(sys / "block/sdb/removable", "1"); // a stick without a partition table
    WriteText(sys / "block/sdb/size", "100");
    WriteText(sys / "block/sr0/removable", "1"); // an empty CD drive
    WriteText(sys / "block/sr0/size", "0");
    WriteText(sys / "block/loop0/size", "0"); // no backing file: not a disk
    WriteText(sys / "block/loop1/loop/backing_file", "/images/x.img");
    WriteText(sys / "block/loop1/size", "64");
    WriteText(sys / "block/zram0/size", "64");
    fs::create_directories(dev / "disk/by-label");
    // The "\x20" in the label link name must come back as a space ("My Data").
    fs::create_symlink("../../sda2", dev / "disk/by-label/My\\x20Data");
    // The mount point is escaped with "\040", and its 8:1 device number matches sda1's dev file.
    // The map must report it as "mnt point".
    WriteText(folder / "mountinfo",
              "27 1 8:1 / " + (folder.Path() / "mnt\\040point").string() + " rw - vfat /dev/sda1 rw");
    fs::create_directories(folder / "mnt point");

    ondrevo::platform::CVolumeMap map({sys, folder / "mountinfo", dev});
    const auto volumes = map.Volumes();
    ASSERT_EQ(volumes.size(), 5u);
    EXPECT_EQ(volumes[0].Letter, 'C');
    EXPECT_EQ(volumes[0].DevicePath, (dev / "loop1").string());
    EXPECT_EQ(volumes[1].DevicePath, (dev / "sda1").string());
    EXPECT_EQ(volumes[1].MountPoint, (folder / "mnt point").string());
    EXPECT_EQ(volumes[1].DriveType, ondrevo::platform::DriveFixed);
    EXPECT_EQ(volumes[2].DevicePath, (dev / "sda2").string());
    EXPECT_EQ(volumes[2].Label, "My Data");
    // Sysfs sizes count 512-byte sectors, so 512 becomes 512 * 512 bytes.
    EXPECT_EQ(volumes[2].Size, 512u * 512);
    EXPECT_EQ(volumes[3].DevicePath, (dev / "sdb").string());
    EXPECT_EQ(volumes[3].DriveType, ondrevo::platform::DriveRemovable);
    EXPECT_EQ(volumes[4].DevicePath, (dev / "sr0").string());
    EXPECT_EQ(volumes[4].DriveType, ondrevo::platform::DriveCdRom);
    const auto drives = map.PhysicalDrives();
    // Physical drives are numbered in list order, so sda, the second, is number 1.
    ASSERT_EQ(drives.size(), 3u); // loop1, sda, sdb; no CD drive
    EXPECT_EQ(drives[1].DevicePath, (dev / "sda").string());
    EXPECT_EQ(drives[1].Number, 1);

    // A disk that goes away leaves its letter unused; one that comes later gets the next.
    fs::remove_all(sys / "block/sdb");
    // Letters were C loop1, D sda1, E sda2, F sdb, G sr0. With sdb gone, F stays unused, sr0 keeps
    // G, and the new sdc gets H.
    WriteText(sys / "block/sdc/size", "100");
    const auto later = map.Volumes();
    ASSERT_EQ(later.size(), 5u);
    EXPECT_EQ(later[1].Letter, 'D');
    EXPECT_EQ(later[3].Letter, 'G');
    EXPECT_EQ(later[4].Letter, 'H');
    EXPECT_EQ(later[4].DevicePath, (dev / "sdc").string());
}

TEST(LogicalDriveList, ListsMappedImagesWithTheirFileSystems)
{
    ScratchFolder folder;
    LogCapture log(folder);
    FatBootFields fat16;
    auto boot = FatBootSector(fat16);
    // Offset 0x2B is the 11-byte, space-padded volume label of a FAT12/16 boot sector. The padding
    // is dropped in the listing.
    std::memcpy(&boot[0x2B], "HOLIDAY    ", 11);
    WriteFileBytes(folder / "fat.img", ImageWith(64, {{0, boot}}));
    WriteFileBytes(folder / "ntfs.img", ImageWith(64, {{0, NtfsBootSector(8, 64, 4, 0xF6, 1)}}));
    WriteFileBytes(folder / "empty.img", {});
    // Letters are given out of order but are listed sorted (D, E, F). The empty image gives an
    // invalid drive.
    const DriveMapScope map("E=" + (folder / "fat.img").string() + ";D=" + (folder / "ntfs.img").string() +
                            ";F=" + (folder / "empty.img").string());
    std::vector<LogicalDriveInfo> drives;
    ASSERT_EQ(GetLogicalDiskList(drives), 0);
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].DriveLetter, 'D');
    EXPECT_EQ(drives[0].FileSystem, FileSystemKind::NTFS);
    EXPECT_TRUE(drives[0].Valid);
    EXPECT_EQ(drives[0].Size, 64u * 512);
    EXPECT_EQ(drives[1].FileSystem, FileSystemKind::FAT16); // "FAT" on a fixed drive
    EXPECT_EQ(drives[1].VolumeLabel, L"HOLIDAY");
    EXPECT_FALSE(drives[2].Valid);
    EXPECT_TRUE(log.Contains("In GLDL"));
    // 0x38 sets bits 3, 4 and 5, counting A as bit 0, which are D, E and F.
    EXPECT_TRUE(log.Contains("drv_mask = 0x38"));
    EXPECT_TRUE(log.Contains("E: drive_type = 0x3"));
    EXPECT_TRUE(log.Contains("fs_type = \"FAT\""));
    // 32768 bytes is 64 sectors of 512.
    EXPECT_TRUE(log.Contains("size = 32768"));
    EXPECT_TRUE(log.Contains("Out GLDL"));
}

TEST(LogicalDriveList, ShowsThisMachinesBlockDevices)
{
    // Runs only against real block devices, so it is skipped when a drive map is set in the
    // environment or there is no /sys/block.
    if (std::getenv("ONDREVO_DRIVE_MAP") != nullptr || !fs::exists("/sys/block"))
        GTEST_SKIP();
    std::vector<LogicalDriveInfo> drives;
    ASSERT_EQ(GetLogicalDiskList(drives), 0);
    for (const auto& drive : drives) {
        EXPECT_GE(drive.DriveLetter, 'C');
        EXPECT_LE(drive.DriveLetter, 'Z');
    }
}

} // namespace
