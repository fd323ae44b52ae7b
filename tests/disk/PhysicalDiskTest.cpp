/*
 * Tests opening disks and images as physical disks and walking their MBR and extended tables.
 * Layouts made by sfdisk are checked against the volume starts reported by mmls, and hand-built
 * tables cover clipping at the disk end, damaged link chains and sector zeros that are not
 * partition sectors. Other tests cover bounded reads with their error codes and log lines, and
 * opening disk numbers through a drive map. A fixture writes each image into a scratch folder and
 * captures the log.
 */
#include "disk/PhysicalDisk.h"

#include <gtest/gtest.h>

#include "DiskTestSupport.h"

using namespace disktest;

namespace {

class PhysicalDiskTest : public ::testing::Test
{
protected:
    ScratchFolder m_folder;
    // The log is built from m_folder, so m_folder must stay declared first and be constructed
    // before it.
    LogCapture m_log{m_folder};

    std::wstring Image(const std::vector<uint8_t>& bytes, const std::string& name = "disk.img")
    {
        WriteFileBytes(m_folder / name, bytes);
        return (m_folder / name).wstring();
    }
};

// Start sectors of the volumes mmls lists (allocated slots, not the extended containers).
std::vector<uint64_t> MmlsVolumeStarts(const fs::path& image)
{
    std::vector<uint64_t> starts;
    // With -a, mmls lists only allocated slots. Errors are dropped, so a failure yields no starts.
    std::istringstream lines(RunCommand("mmls -a '" + image.string() + "' 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        // "002:  000:000   0000002048   0000018431   0000016384   NTFS / exFAT (0x07)"
        std::istringstream fields(line);
        std::string slot, table, start;
        // Skips headers (the first field does not end in ':'), rows whose table field has no ':'
        // (meta and unallocated rows), and extended containers, leaving only the volumes.
        if (!(fields >> slot >> table >> start) || slot.back() != ':' ||
            table.find(':') == std::string::npos || line.find("Extended") != std::string::npos)
            continue;
        starts.push_back(std::stoull(start));
    }
    return starts;
}

TEST_F(PhysicalDiskTest, SfdiskTablesWithExtendedChainsAreWalkedAsMmlsSeesThem)
{
    if (!HaveTool("sfdisk") || !HaveTool("mmls"))
        GTEST_SKIP() << "sfdisk or mmls missing";
    struct Case
    {
        const char* layout;
        size_t volumes;
    };
    // The sfdisk lines are start,size,type, and types 5 and f are extended containers. The first
    // layout has an 8M primary, then an extended area filling the rest that holds three logical
    // volumes.
    const Case cases[] = {
        {"label: dos\n,8M,7\n,,5\n,4M,6\n,4M,7\n,4M,c\n", 4},        // 1 primary, 3 logical
        {"label: dos\n,4M,6\n,4M,7\n,4M,c\n,,f\n,4M,e\n,4M,b\n", 5}, // 3 primaries, 2 logical
        {"label: dos\n,4M,6\n,4M,7\n,4M,c\n,4M,e\n", 4},             // 4 primaries
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        const fs::path image = m_folder / "sfdisk.img";
        // Removing the file makes truncate start each layout from a fresh, all-zero 64 MiB file.
        fs::remove(image);
        RunCommand("truncate -s 64M '" + image.string() + "'");
        int status = 0;
        RunCommand("printf '" + std::string(c.layout) + "' | sfdisk -q '" + image.string() +
                       "' >/dev/null 2>&1",
                   &status);
        ASSERT_EQ(status, 0);

        CPhysicalDisk disk;
        ASSERT_EQ(disk.Open(image.wstring(), true), 0);
        std::vector<uint64_t> starts;
        for (const DiskSource& p : disk.GetPartitions()) {
            starts.push_back(p.StartSector);
            EXPECT_EQ(p.Kind, DiskSourceKind::PartitionInPhysicalDiskImage);
            EXPECT_EQ(p.ImagePath, image.wstring());
        }
        EXPECT_EQ(starts.size(), c.volumes);
        // Both the starts and their order must match mmls.
        EXPECT_EQ(starts, MmlsVolumeStarts(image));
        disk.Close();
    }
    EXPECT_TRUE(m_log.Contains("Found extended logical disk"));
    EXPECT_TRUE(m_log.Contains("Found primary logical disk"));
    // Sizes are logged with spaces as thousands separators: 64 MiB is 67 108 864.
    EXPECT_TRUE(m_log.Contains("disk_size = 67 108 864"));
    // sfdisk puts the first partition at sector 2048. 8M is 8 388 608 bytes, and no file system is
    // written, hence Unknown.
    EXPECT_TRUE(m_log.Contains("First sector = 2048, size = 8 388 608, file system = Unknown"));
}

TEST_F(PhysicalDiskTest, LogsEachPartitionWithItsFileSystemAndCutsItAtTheDiskEnd)
{
    // Entries are {type, start, sectors}. Type 0x83 is logged as unknown and skipped, leaving two
    // partitions.
    const auto mbr = PartitionSector({{0x07, 8, 16}, {0x0C, 24, 100}, {0x83, 30, 2}});
    FatBootFields fat32;
    fat32.Fat32 = true;
    // The image has 40 sectors, so the FAT32 partition starting at 24 has only 16 left of the 100
    // it claims.
    const auto image =
        ImageWith(40, {{0, mbr}, {8, NtfsBootSector(8, 16, 4, 0xF6, 1)}, {24, FatBootSector(fat32)}});
    CPhysicalDisk disk;
    ASSERT_EQ(disk.Open(Image(image), true), 0);
    ASSERT_EQ(disk.GetPartitions().size(), 2u);
    EXPECT_EQ(disk.GetPartitions()[0].FileSystem, FileSystemKind::NTFS);
    EXPECT_EQ(disk.GetPartitions()[0].Size, 16u * 512);
    EXPECT_EQ(disk.GetPartitions()[1].FileSystem, FileSystemKind::FAT32);
    EXPECT_EQ(disk.GetPartitions()[1].Size, 16u * 512); // 100 sectors asked, 16 left on the disk
    EXPECT_TRUE(m_log.Contains("First sector = 8, size = 8 192, file system = NTFS"));
    EXPECT_TRUE(m_log.Contains("First sector = 24, size = 8 192, file system = FAT32"));
    EXPECT_TRUE(m_log.Contains("MBR. Found partition (2) with unknown type = 0x83"));
}

TEST_F(PhysicalDiskTest, DamagedTablesEndTheWalk)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<uint64_t, std::vector<uint8_t>>> sectors;
        std::vector<uint64_t> starts;
        std::vector<uint64_t> sizes;
    };
    // Sizes are in bytes: each logical volume of 4 sectors is 2048. Logical starts add the
    // relative start to the container's 10, so 2 becomes 12. A partition wholly past the 64-sector
    // image is kept with size 0, and a fault ends the walk but keeps what came before it.
    const Case cases[] = {
        {"a partition starting past the end", {{0, PartitionSector({{0x06, 500, 10}})}}, {500}, {0}},
        {"an EBR linking to itself",
         {{0, PartitionSector({{0x05, 10, 50}})}, {10, PartitionSector({{0x06, 2, 4}, {0x05, 0 + 0, 0}})}},
         {12},
         {2048}},
        {"an EBR loop through a second record",
         {{0, PartitionSector({{0x0F, 10, 50}})},
          {10, PartitionSector({{0x06, 2, 4}, {0x05, 10, 8}})},
          {20, PartitionSector({{0x06, 2, 4}, {0x05, 0xFFFF, 8}, {0x05, 10, 8}})}},
         {12, 22},
         {2048, 2048}},
        {"a link past the disk end",
         {{0, PartitionSector({{0x05, 10, 50}})},
          {10, PartitionSector({{0x06, 2, 4}, {0x05, 0x7FFFFFFF, 8}})}},
         {12},
         {2048}},
        {"an EBR without signature", {{0, PartitionSector({{0x05, 10, 50}})}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto sectors = c.sectors;
        // The loop case: the second record links back to the first through a link entry that is
        // not the first one in the record.
        if (std::string(c.what) == "an EBR loop through a second record")
            ondrevo::StoreU32LE(&sectors[1].second[0x1CE + 8], 10);
        CPhysicalDisk disk;
        ASSERT_EQ(disk.Open(Image(ImageWith(64, sectors)), true), 0);
        std::vector<uint64_t> starts, sizes;
        for (const DiskSource& p : disk.GetPartitions()) {
            starts.push_back(p.StartSector);
            sizes.push_back(p.Size);
        }
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(sizes, c.sizes);
    }
}

TEST_F(PhysicalDiskTest, RefusesSectorZeroThatIsNoPartitionSector)
{
    FatBootFields fat16;
    auto unsigned0 = PartitionSector({{0x06, 8, 8}});
    // Clearing byte 0x1FF breaks the 0x55AA signature at the end of the sector.
    unsigned0[0x1FF] = 0;
    const std::vector<uint8_t> cases[] = {FatBootSector(fat16), NtfsBootSector(8, 64, 4, 0xF6, 1), unsigned0,
                                          std::vector<uint8_t>(300, 0)};
    for (const auto& sector0 : cases) {
        // The 512-byte sectors go at the start of a 16-sector image. The 300-byte case is written
        // as is, so the file has no whole sector 0.
        auto image = sector0.size() == 512 ? ImageWith(16, {{0, sector0}}) : sector0;
        CPhysicalDisk disk;
        EXPECT_EQ(disk.Open(Image(image), true), -2);
        EXPECT_FALSE(disk.IsOpen());
        // A disk whose table was overwritten still opens when only its sectors are wanted, as long
        // as it has a sector 0 at all.
        CPhysicalDisk whole;
        // With WalkWhenPresent, opening needs only a whole sector 0: 0 for the 512-byte cases and
        // -2 for the 300-byte file.
        EXPECT_EQ(whole.Open(Image(image), true, PartitionSectorRule::WalkWhenPresent),
                  sector0.size() == 512 ? 0 : -2);
        EXPECT_TRUE(whole.GetPartitions().empty());
    }
    CPhysicalDisk partitioned;
    ASSERT_EQ(partitioned.Open(Image(ImageWith(64, {{0, PartitionSector({{0x06, 8, 16}})}})), true,
                               PartitionSectorRule::WalkWhenPresent),
              0);
    EXPECT_EQ(partitioned.GetPartitions().size(), 1u);
}

TEST_F(PhysicalDiskTest, ReadsAreBoundedByTheDiskAndReportTheirFailures)
{
    const auto image = ImageWith(8, {{0, PartitionSector({})}, {5, std::vector<uint8_t>(512, 0x5A)}});
    CPhysicalDisk disk;
    std::vector<uint8_t> buffer(1024);
    // Reading before Open returns -1.
    EXPECT_EQ(disk.ReadSectors(0, 1, buffer.data()), -1);
    ASSERT_EQ(disk.Open(Image(image), true), 0);
    EXPECT_EQ(disk.GetSize(), 8u * 512);
    ASSERT_EQ(disk.ReadSectors(5, 1, buffer.data()), 0);
    EXPECT_EQ(buffer[0], 0x5A);
    // Sectors 7 and 8 run past the 8-sector disk, so the read returns 32. The log gives hex: e00
    // is 7 * 512, 400 is 1024 and 1000 is 4096.
    EXPECT_EQ(disk.ReadSectors(7, 2, buffer.data()), 32);
    EXPECT_TRUE(
        m_log.Contains("CPhysicalDisk::ReadSectors: position from where to read is too large. pos = e00, "
                       "data_size = 400, disk_size = 1000"));
    // Positions whose byte offset would overflow, up to ~0, are refused the same way.
    EXPECT_EQ(disk.ReadSectors(0x80000000ull, 1, buffer.data()), 32);
    EXPECT_EQ(disk.ReadSectors(~0ull, 1, buffer.data()), 32);

    // The file shrinks under the open disk: the read comes back short.
    fs::resize_file(m_folder / "disk.img", 6 * 512);
    // Only sector 5 remains of the two asked for: 0x200 of 0x400 bytes are read, and the result is
    // 34.
    EXPECT_EQ(disk.ReadSectors(5, 2, buffer.data()), 34);
    EXPECT_TRUE(
        m_log.Contains("CPhysicalDisk::ReadSectors: could not read data from physical disk. data_to_read "
                       "= 400, data_readed = 200, GetLastError = 0"));

    CPhysicalDisk missing;
    // A missing file returns errno ENOENT (2) and logs it as GetLastError.
    EXPECT_EQ(missing.Open((m_folder / "absent.img").wstring(), true), 2);
    EXPECT_TRUE(m_log.Contains("CPhysicalDisk::Open: could not open physical disk. GetLastError = 2"));
}

TEST_F(PhysicalDiskTest, OpensDiskNumbersThroughTheDriveMapAndLogsThePath)
{
    const std::wstring path = Image(ImageWith(64, {{0, PartitionSector({{0x06, 8, 16}})}}));
    // "#3=" maps disk number 3 to the image file.
    const DriveMapScope map("#3=" + fs::path(path).string());
    CPhysicalDisk disk;
    ASSERT_EQ(disk.Open(3), 0);
    // Opened by number, the partition is a partition on a physical disk that carries the disk
    // number, not an image partition.
    EXPECT_EQ(disk.GetPartitions().at(0).Kind, DiskSourceKind::PartitionOnPhysicalDisk);
    EXPECT_EQ(disk.GetPartitions().at(0).DiskNumber, 3);
    EXPECT_TRUE(m_log.Contains("Opening physical disk \"" + fs::path(path).string() + "\""));
    // Opening again closes the first handle rather than leaking it.
    ASSERT_EQ(disk.Open(3), 0);
    disk.Close();
    // One close comes from the reopen and one from the explicit Close.
    EXPECT_EQ(m_log.Count("Closing physical disk"), 2u);

    CPhysicalDisk unknown;
    // An unmapped disk number fails with 2.
    EXPECT_EQ(unknown.Open(4), 2);
}

} // namespace
