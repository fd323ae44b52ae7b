/*
 * Tests CLogicalDisk against disk images built sector by sector in a scratch folder. Helper
 * builders lay out FAT and NTFS boot sectors, partition sectors and marker sectors, and the test
 * writes them to a file. It wraps that file in a DiskSource, opens it, and checks the detected
 * file system, the derived geometry fields, the log text and the results of sector and cluster
 * reads. Each test gets its own folder and log capture through the fixture, so images and log
 * lines never mix between tests. The last test also compares reads with blkcat when the external
 * tools are installed.
 */
#include "disk/LogicalDisk.h"

#include <gtest/gtest.h>

#include "DiskTestSupport.h"

using namespace disktest;

namespace {

class LogicalDiskTest : public ::testing::Test
{
protected:
    // Declared before m_log on purpose: members initialise in declaration order, and m_log is
    // built from this folder.
    ScratchFolder m_folder;
    LogCapture m_log{m_folder};

    // Writes the bytes under the given name and returns the path. Tests that need two images at
    // once pass distinct names, such as "disk.img" and "volume.img".
    fs::path Image(const std::vector<uint8_t>& bytes, const std::string& name = "volume.img")
    {
        WriteFileBytes(m_folder / name, bytes);
        return m_folder / name;
    }
    // Start and size default to 0; the tests pass them only for partition and whole-disk image
    // kinds. The path is stored in its wide form because ImagePath is compared with wide names.
    static DiskSource ImageSource(DiskSourceKind kind, const fs::path& path, uint64_t start = 0,
                                  uint64_t size = 0)
    {
        DiskSource source;
        source.Kind = kind;
        source.ImagePath = path.wstring();
        source.StartSector = start;
        source.Size = size;
        return source;
    }
};

// Each case writes a 64-sector image with the candidate sector at 0 and checks the reported kind.
TEST_F(LogicalDiskTest, RecognisesTheFileSystemFromTheBootSectorMarks)
{
    FatBootFields fat16, fat32, fat12, fat, zeroCluster;
    fat32.Fat32 = true;
    fat12.Mark = "FAT12   ";
    fat.Mark = "FAT     ";
    // An otherwise valid FAT16 sector with a zero cluster size must be reported as Unknown, not as
    // FAT16.
    zeroCluster.SectorsPerCluster = 0;
    auto ntfsAndFat32 = NtfsBootSector(8, 64, 4, 0xF6, 1);
    // NTFS recognition must run before the FAT32 mark check, or this sector would be read as
    // FAT32.
    std::memcpy(&ntfsAndFat32[0x52], "FAT32   ", 8); // first match wins
    struct Case
    {
        const char* what;
        std::vector<uint8_t> boot;
        FileSystemKind kind;
    };
    const Case cases[] = {
        {"NTFS", NtfsBootSector(8, 64, 4, 0xF6, 1), FileSystemKind::NTFS},
        {"NTFS before FAT32", ntfsAndFat32, FileSystemKind::NTFS},
        {"FAT32", FatBootSector(fat32), FileSystemKind::FAT32},
        {"FAT16", FatBootSector(fat16), FileSystemKind::FAT16},
        {"FAT12", FatBootSector(fat12), FileSystemKind::FAT12},
        {"FAT", FatBootSector(fat), FileSystemKind::FAT12},
        {"no mark", std::vector<uint8_t>(512, 0x11), FileSystemKind::Unknown},
        {"zero sectors per cluster", FatBootSector(zeroCluster), FileSystemKind::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLogicalDisk disk;
        ASSERT_EQ(
            disk.Open(ImageSource(DiskSourceKind::LogicalDiskImage, Image(ImageWith(64, {{0, c.boot}})))), 0);
        EXPECT_EQ(disk.GetFileSystem(), c.kind);
        // FAT12 and Unknown volumes get no table entry width and no MFT record size. Their size
        // stays the whole file: 64 × 512 = 32 768 bytes.
        if (c.kind != FileSystemKind::NTFS && c.kind != FileSystemKind::FAT16 &&
            c.kind != FileSystemKind::FAT32) {
            // FAT12 gets where its clusters lie (below), never a table to read.
            EXPECT_EQ(disk.FatEntryWidth, 0);
            EXPECT_EQ(disk.MftRecordSize, 0u);
            if (c.kind == FileSystemKind::Unknown) {
                EXPECT_EQ(disk.ClusterCount, CLogicalDisk::kNoClusterCount);
            }
            EXPECT_EQ(disk.Size, 64u * 512);
        }
    }
}

TEST_F(LogicalDiskTest, DerivesFatGeometry)
{
    FatBootFields fat16;
    fat16.TotalSectors16 = 40; // used before the 32-bit count when non-zero
    fat16.TotalSectors32 = 0;
    fat16.FatSize = 300; // 76 800 entries, capped at 65519
    CLogicalDisk disk16;
    ASSERT_EQ(disk16.Open(ImageSource(DiskSourceKind::LogicalDiskImage,
                                      Image(ImageWith(64, {{0, FatBootSector(fat16)}})))),
              0);
    EXPECT_EQ(disk16.FileSystem, FileSystemKind::FAT16);
    EXPECT_EQ(disk16.Size, 40u * 512); // the smaller of the boot sector's and the file's
    EXPECT_EQ(disk16.FatEntryWidth, 2);
    EXPECT_EQ(disk16.ClusterCount, 65519u);
    // The expected value puts the root directory after 4 reserved sectors and two tables of 300
    // sectors: 4 + 600 = 604.
    EXPECT_EQ(disk16.RootLocation, 4u + 2 * 300);
    // The data area follows the root directory: 512 entries × 32 bytes / 512 = 32 sectors, giving
    // 636.
    EXPECT_EQ(disk16.FirstDataSector, 4u + 2 * 300 + 512 * 32 / 512);
    EXPECT_EQ(disk16.SectorsPerCluster, 4u);
    // Logged numbers use a space as thousands separator. The size is 40 × 512 = 20 480 and the
    // cluster is 4 × 512 = 2 048.
    EXPECT_TRUE(m_log.Contains("disk_size = 20 480"));
    EXPECT_TRUE(m_log.Contains("sector_size = 512"));
    EXPECT_TRUE(m_log.Contains("cluster_size = 2 048"));

    FatBootFields fat32;
    fat32.Fat32 = true;
    fat32.RootEntries = 0;
    fat32.ReservedSectors = 32;
    fat32.FatSize = 0x20000; // 16 M entries, capped at 0xFFFFFF
    fat32.RootCluster = 7;
    CLogicalDisk disk32;
    ASSERT_EQ(disk32.Open(ImageSource(DiskSourceKind::LogicalDiskImage,
                                      Image(ImageWith(64, {{0, FatBootSector(fat32)}})))),
              0);
    EXPECT_EQ(disk32.FatEntryWidth, 4);
    EXPECT_EQ(disk32.ClusterCount, 0xFFFFFFu);
    // On FAT32 RootLocation holds the root directory's cluster number, not a sector.
    EXPECT_EQ(disk32.RootLocation, 7u);
    // FAT32 has no fixed root directory, so data starts right after the tables: 32 + 2 × 0x20000 =
    // 262 176.
    EXPECT_EQ(disk32.FirstDataSector, 32u + 2 * 0x20000);
    EXPECT_EQ(disk32.Size, 64u * 512); // the file is smaller than the boot sector says

    // FAT12: the data area as on FAT16, the cluster count from 12-bit entries (capped at 4084 data
    // clusters), and no entry width: its table is never read.
    for (const auto& [fatSize, clusterCount] : {std::pair<uint32_t, uint64_t>{3, 1024}, {32, 0xFF6}}) {
        FatBootFields fat12;
        fat12.Mark = "FAT12   ";
        fat12.SectorsPerCluster = 1;
        fat12.ReservedSectors = 1;
        fat12.RootEntries = 224;
        fat12.TotalSectors16 = 40;
        fat12.FatSize = fatSize;
        CLogicalDisk disk12;
        ASSERT_EQ(disk12.Open(ImageSource(DiskSourceKind::LogicalDiskImage,
                                          Image(ImageWith(64, {{0, FatBootSector(fat12)}})))),
                  0);
        EXPECT_EQ(disk12.GetFileSystem(), FileSystemKind::FAT12);
        EXPECT_EQ(disk12.FatEntryWidth, 0);
        EXPECT_EQ(disk12.ClusterCount, clusterCount);
        EXPECT_EQ(disk12.RootLocation, 1u + 2 * fatSize);
        // 224 root entries × 32 bytes / 512 = 14 root-directory sectors.
        EXPECT_EQ(disk12.FirstDataSector, 1u + 2 * fatSize + 224 * 32 / 512);
        EXPECT_EQ(disk12.Size, 40u * 512);
    }
}

// The record byte is read as signed. A negative value n gives 2^-n bytes, so 0xF6 (-10) gives 1024
// and 0xF7 (-9) gives 512. A positive value counts clusters, so 0x02 gives 2 × 8 × 512 = 8192. The
// cases expect 1024 for every out-of-range value.
TEST_F(LogicalDiskTest, DerivesNtfsGeometryAndFallsBackOnOddRecordSizes)
{
    struct Case
    {
        uint8_t recordByte;
        uint64_t mftCluster;
        uint32_t recordSize;
        uint64_t expectedMftCluster;
    };
    const Case cases[] = {
        {0xF6, 0, 1024, 32}, // 2^10; $MFT at cluster 32 when the field is 0
        {0x02, 4, 8192, 4},  // 2 clusters of 8 sectors
        {0x7F, 4, 1024, 4},  // 127 clusters: above 64 KiB
        {0x00, 4, 1024, 4},  // no size at all
        {0x80, 4, 1024, 4},  // 2^128
        {0xFE, 4, 1024, 4},  // 4 bytes: smaller than any record
        {0xF7, 4, 512, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "record byte " << int(c.recordByte));
        CLogicalDisk disk;
        // Both the MFT and the index record bytes get the same value, so both sizes must follow
        // the same rule.
        const auto boot = NtfsBootSector(8, 1000, c.mftCluster, c.recordByte, c.recordByte);
        ASSERT_EQ(
            disk.Open(ImageSource(DiskSourceKind::LogicalDiskImage, Image(ImageWith(1001, {{0, boot}})))), 0);
        EXPECT_EQ(disk.MftRecordSize, c.recordSize);
        EXPECT_EQ(disk.IndexRecordSize, c.recordSize);
        EXPECT_EQ(disk.MftCluster, c.expectedMftCluster);
        EXPECT_EQ(disk.Size, 1000u * 512); // from the boot sector; the backup sector lies after it
        // 1000 sectors / 8 per cluster = 125 clusters. NTFS clusters count from sector 0, so
        // FirstDataSector is 0.
        EXPECT_EQ(disk.ClusterCount, 1000u / 8);
        EXPECT_EQ(disk.FirstDataSector, 0u);
    }
    // The log accumulates over the loop: 0x20 comes from the first case and the 8 192 index size
    // from the second.
    EXPECT_TRUE(m_log.Contains("mft_lcn = 0x20"));
    EXPECT_TRUE(m_log.Contains("mft_entry_size = 1 024"));
    EXPECT_TRUE(m_log.Contains("index_entry_size = 8 192"));
}

TEST_F(LogicalDiskTest, VolumeHeaderSampleOpensWithItsGeometry)
{
    ONDREVO_REQUIRE_TESTDATA();
    const auto header = ReadFileBytes(ondrevo::test::TestDataDir() / "ntfs/structures/volume_header.1");
    ASSERT_GE(header.size(), 512u);
    CLogicalDisk disk;
    // Only the sample's first 512 bytes go into a 16-sector image, so the source holds 16 × 512 =
    // 8 192 bytes.
    ASSERT_EQ(disk.Open(ImageSource(DiskSourceKind::LogicalDiskImage,
                                    Image(ImageWith(16, {{0, {header.begin(), header.begin() + 512}}})))),
              0);
    EXPECT_EQ(disk.FileSystem, FileSystemKind::NTFS);
    EXPECT_TRUE(m_log.Contains("mft_lcn = 0x14eb"));
    EXPECT_TRUE(m_log.Contains("mft_entry_size = 1 024"));
    EXPECT_TRUE(m_log.Contains("index_entry_size = 4 096"));
    // The sample's boot sector alone: the volume it claims is cut to what the image holds.
    EXPECT_TRUE(
        m_log.Contains("The boot sector claims 8 224 768 bytes, the source holds 8 192: the volume is cut"));
    EXPECT_TRUE(m_log.Contains("disk_size = 8 192"));
    EXPECT_EQ(disk.Size, 8192u);

    const auto fat12 = ReadFileBytes(ondrevo::test::TestDataDir() / "fat/structures/boot_sector.1");
    ASSERT_GE(fat12.size(), 512u);
    CLogicalDisk fatDisk;
    ASSERT_EQ(fatDisk.Open(ImageSource(
                  DiskSourceKind::LogicalDiskImage,
                  Image(ImageWith(16, {{0, {fat12.begin(), fat12.begin() + 512}}}), "fat12.img"))),
              0);
    EXPECT_EQ(fatDisk.FileSystem, FileSystemKind::FAT12);
}

// A 64-sector disk image with a FAT16 volume at sector 16 (and its recognisable sector 3).
std::vector<uint8_t> PartitionedImage()
{
    FatBootFields fat16;
    fat16.TotalSectors32 = 48;
    fat16.FatSize = 1;
    fat16.RootEntries = 16;
    std::vector<uint8_t> marker(512, 0x33);
    // The partition entry starts at sector 16 and spans 48 sectors. The marker at 19 is sector 3
    // counted from the volume.
    return ImageWith(64, {{0, PartitionSector({{0x06, 16, 48}})}, {16, FatBootSector(fat16)}, {19, marker}});
}

TEST_F(LogicalDiskTest, EverySourceKindOpensAndReadsItsSectors)
{
    const fs::path disk = Image(PartitionedImage(), "disk.img");
    const auto volumeBytes = PartitionedImage();
    // Cuts the same layout at sector 16, so this file holds the FAT16 volume alone.
    const fs::path volume = Image({volumeBytes.begin() + 16 * 512, volumeBytes.end()}, "volume.img");
    // Maps drive E to the volume file and physical disk 1 to the whole-disk file for the rest of
    // the test.
    const DriveMapScope map("E=" + volume.string() + ";#1=" + disk.string());

    DiskSource letter;
    letter.Kind = DiskSourceKind::LogicalDisk;
    letter.DriveLetter = 'e'; // upper-cased
    DiskSource partition;
    partition.Kind = DiskSourceKind::PartitionOnPhysicalDisk;
    partition.DiskNumber = 1;
    partition.StartSector = 16;
    partition.Size = 48 * 512;
    DiskSource whole;
    whole.Kind = DiskSourceKind::PhysicalDisk;
    whole.DiskNumber = 1;
    whole.Size = 64 * 512;
    struct Case
    {
        DiskSource source;
        FileSystemKind fileSystem;
        uint64_t markerSector; // where the 0x33 sector lies as this source counts
        const wchar_t* name;
    };
    // Sources that see the volume find the marker at sector 3. Whole-disk sources see the
    // partition sector at 0, find no file system there, and find the marker at 19. Partition
    // sources add "_" and their start sector to the name.
    const Case cases[] = {
        {letter, FileSystemKind::FAT16, 3, L"E"},
        {partition, FileSystemKind::FAT16, 3, L"Disk1_16"},
        {ImageSource(DiskSourceKind::LogicalDiskImage, volume), FileSystemKind::FAT16, 3, L"volume.img"},
        {ImageSource(DiskSourceKind::PartitionInPhysicalDiskImage, disk, 16, 48 * 512), FileSystemKind::FAT16,
         3, L"disk.img_16"},
        {whole, FileSystemKind::Unknown, 19, L"Disk1"},
        {ImageSource(DiskSourceKind::PhysicalDiskImage, disk, 0, 64 * 512), FileSystemKind::Unknown, 19,
         L"disk.img"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.source.Kind));
        CLogicalDisk logical;
        ASSERT_EQ(logical.Open(c.source), 0);
        EXPECT_EQ(logical.GetFileSystem(), c.fileSystem);
        EXPECT_EQ(logical.GetSourceName(), c.name);
        std::vector<uint8_t> sector(512);
        ASSERT_EQ(logical.ReadSectors(c.markerSector, 1, sector.data()), 0);
        EXPECT_EQ(sector[0], 0x33);
        EXPECT_EQ(sector[511], 0x33);
        DiskSource back;
        // The source handed to Open must come back with the same kind, start and path.
        logical.GetSource(back);
        EXPECT_EQ(back.Kind, c.source.Kind);
        EXPECT_EQ(back.StartSector, c.source.StartSector);
        EXPECT_EQ(back.ImagePath, c.source.ImagePath);
    }
    EXPECT_TRUE(m_log.Contains("Opening logical disk E:"));
    EXPECT_TRUE(m_log.Contains("Closing logical disk E:"));
    EXPECT_TRUE(m_log.Contains("Opening logical disk at sector 16 on physical disk 1"));
    EXPECT_TRUE(m_log.Contains("Opening logical disk \"" + volume.string() + "\""));
    EXPECT_TRUE(
        m_log.Contains("Opening logical disk at sector 16 on physical disk \"" + disk.string() + "\""));
    EXPECT_TRUE(m_log.Contains("Opening physical disk 1"));
    EXPECT_TRUE(m_log.Contains("Opening physical disk \"" + disk.string() + "\""));
    EXPECT_TRUE(m_log.Contains("Boot sector:"));
}

// Sector 0 zeroed: a FAT32 volume is read by the copy of its boot sector whose own field names its
// place (6, or where a damaged sector 0 still says), an NTFS volume by the copy right after the
// sectors it counts: the last sector of the volume, or the one after a size that leaves it out (a
// size taken from a boot sector's count). A copy that names another place, counts other sectors or
// lacks the signature is checked as sector 0 is, and not taken.
TEST_F(LogicalDiskTest, ASectorZeroWithoutABootSectorGivesWayToTheCopyInItsPlace)
{
    FatBootFields fields;
    fields.Fat32 = true;
    fields.ReservedSectors = 32;
    fields.FatSize = 64;
    fields.TotalSectors32 = 4096;
    fields.RootEntries = 0;
    std::vector<uint8_t> fat32 = FatBootSector(fields);
    // This field of the copy names the sector the copy sits at; here it names 6, where the copy is
    // placed.
    ondrevo::StoreU16LE(&fat32[0x32], 6);
    std::vector<uint8_t> namesNoPlace = fat32;
    ondrevo::StoreU16LE(&namesNoPlace[0x32], 0);
    std::vector<uint8_t> unsigned_ = fat32;
    unsigned_[0x1FE] = 0;
    std::vector<uint8_t> atNine = fat32;
    ondrevo::StoreU16LE(&atNine[0x32], 9);
    std::vector<uint8_t> damaged = atNine;
    damaged[0x0D] = 0; // no cluster size: no usable boot sector, but it still names its copy
    const std::vector<uint8_t> ntfs = NtfsBootSector(8, 4095, 4, 0xF6, 1);
    // This copy counts 4000 sectors, so sector 4095 does not lie right after the sectors it
    // counts.
    const std::vector<uint8_t> ntfsCountingLess = NtfsBootSector(8, 4000, 4, 0xF6, 1);
    struct Case
    {
        const char* what;
        std::vector<std::pair<uint64_t, std::vector<uint8_t>>> sectors; // of a 4096-sector volume
        uint64_t partitionSectors; // 0: an image of the volume; else its size as a partition at 1024
        FileSystemKind kind;
        uint64_t copyAt;
    };
    const Case cases[] = {
        {"FAT32, its copy at 6", {{6, fat32}}, 0, FileSystemKind::FAT32, 6},
        {"FAT32, where a damaged sector 0 names the copy",
         {{0, damaged}, {9, atNine}},
         0,
         FileSystemKind::FAT32,
         9},
        {"FAT32, a copy naming no place", {{6, namesNoPlace}}, 0, FileSystemKind::Unknown, 0},
        {"FAT32, a copy without the signature", {{6, unsigned_}}, 0, FileSystemKind::Unknown, 0},
        {"NTFS, its copy in the last sector", {{4095, ntfs}}, 0, FileSystemKind::NTFS, 4095},
        {"NTFS, a copy counting fewer sectors", {{4095, ntfsCountingLess}}, 0, FileSystemKind::Unknown, 0},
        {"NTFS in a partition of its size", {{4095, ntfs}}, 4096, FileSystemKind::NTFS, 4095},
        {"NTFS in a partition sized by the count", {{4095, ntfs}}, 4095, FileSystemKind::NTFS, 4095},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<uint64_t, std::vector<uint8_t>>> sectors = c.sectors;
        DiskSource source;
        if (c.partitionSectors == 0) {
            source = ImageSource(DiskSourceKind::LogicalDiskImage, Image(ImageWith(4096, sectors)));
        } else {
            // The partition starts at sector 1024, so every sector of the volume moves by that
            // much.
            for (auto& [at, bytes] : sectors)
                at += 1024;
            source = ImageSource(DiskSourceKind::PartitionInPhysicalDiskImage,
                                 Image(ImageWith(1024 + 4096 + 1024, sectors), "disk.img"), 1024,
                                 c.partitionSectors * 512);
        }
        CLogicalDisk disk;
        ASSERT_EQ(disk.Open(source), 0);
        EXPECT_EQ(disk.GetFileSystem(), c.kind);
        const std::string line =
            "CLogicalDisk::Open: sector 0 holds no usable boot sector; the volume is read by "
            "the copy of its boot sector at sector " +
            std::to_string(c.copyAt);
        // The log text is printed on failure so a missing or unexpected fallback line can be seen.
        EXPECT_EQ(m_log.Contains(line), c.copyAt != 0) << m_log.Text();
        if (c.kind == FileSystemKind::FAT32) {
            EXPECT_EQ(disk.ReservedSectors, 32u);
            EXPECT_EQ(disk.FirstDataSector, 32u + 2 * 64);
        } else if (c.kind == FileSystemKind::NTFS) {
            // The size comes from the copy's count, 4095 sectors, even when the partition holds
            // 4096.
            EXPECT_EQ(disk.Size, 4095u * 512);
            EXPECT_EQ(disk.MftCluster, 4u);
        }
    }
}

TEST_F(LogicalDiskTest, FailuresReturnTheirCodesAndLogTheirTexts)
{
    const fs::path volume = Image(ImageWith(64, {{0, NtfsBootSector(8, 64, 4, 0xF6, 1)}}));
    CLogicalDisk disk;
    // A missing image returns 2, and the log carries the system error text.
    EXPECT_EQ(disk.Open(ImageSource(DiskSourceKind::LogicalDiskImage, m_folder / "absent.img")), 2);
    EXPECT_TRUE(
        m_log.Contains("CLogicalDisk::Open: could not open logical disk. GetLastError = 2, No such file or "
                       "directory"));
    // A folder is no source: it is not even opened.
    EXPECT_EQ(disk.Open(ImageSource(DiskSourceKind::LogicalDiskImage, m_folder.Path())), 2);
    EXPECT_TRUE(
        m_log.Contains("CLogicalDisk::Open: could not open logical disk. GetLastError = 15, Block device "
                       "required"));
    // A 100-byte file cannot hold a 512-byte boot sector, so Open returns 4.
    EXPECT_EQ(disk.Open(ImageSource(DiskSourceKind::LogicalDiskImage,
                                    Image(std::vector<uint8_t>(100), "short.img"))),
              4);
    EXPECT_TRUE(m_log.Contains("CLogicalDisk::Open: could not read boot sector"));
    EXPECT_EQ(disk.Open(char(0)), 5);
    EXPECT_TRUE(m_log.Contains("CLogicalDisk::Open: invalid disk letter"));
    {
        const DriveMapScope map("C=" + volume.string());
        // Only C is mapped, so the unmapped letter Q fails with 2.
        EXPECT_EQ(disk.Open('Q'), 2);
    }

    ASSERT_EQ(disk.Open(ImageSource(DiskSourceKind::LogicalDiskImage, volume)), 0);
    // A second Open on an open object returns 1; the first volume stays open, so the reads below
    // use it.
    EXPECT_EQ(disk.Open(ImageSource(DiskSourceKind::LogicalDiskImage, volume)), 1);
    EXPECT_TRUE(m_log.Contains("CLogicalDisk::Open: logical disk was already been opened"));
    std::vector<uint8_t> buffer(2 * 512, 0x77);
    // The volume is 64 × 512 = 0x8000 bytes. Two sectors at 63 span 0x7E00 to 0x8200, past the
    // end, so the read returns 32 and the log shows the numbers in hex.
    EXPECT_EQ(disk.ReadSectors(63, 2, buffer.data()), 32);
    EXPECT_TRUE(
        m_log.Contains("CLogicalDisk::ReadSectors: position from where to read is too large. pos = 7e00, "
                       "data_size = 400, disk_size = 8000"));
    EXPECT_EQ(buffer[0], 0x77); // nothing read
    // Both huge sector numbers must be refused with 32. At 2^60 sectors the byte offset, 2^69,
    // does not fit in 64 bits.
    EXPECT_EQ(disk.ReadSectors(0x80000000ull, 1, buffer.data()), 32);
    EXPECT_EQ(disk.ReadSectors(1ull << 60, 1, buffer.data()), 32);
    // The file shrinks while the disk stays open at 64 sectors. Reading sectors 9 and 10 passes
    // the size check, but only 0x200 of the 0x400 bytes exist, so the read returns 34.
    fs::resize_file(volume, 10 * 512);
    EXPECT_EQ(disk.ReadSectors(9, 2, buffer.data()), 34);
    EXPECT_TRUE(
        m_log.Contains("CLogicalDisk::ReadSectors: could not read data from logical disk. data_to_read = "
                       "400, data_readed = 200, GetLastError = 0"));
    EXPECT_TRUE(disk.IsOpen()); // read failures leave the disk open

    // A partition names its own start, so a disk without a partition sector still gives it up: here
    // the volume's boot sector took the table's place at sector 0.
    const fs::path bootAtZero = Image(ImageWith(64, {{0, NtfsBootSector(8, 64, 4, 0xF6, 1)}}), "whole.img");
    CLogicalDisk partition;
    EXPECT_EQ(
        partition.Open(ImageSource(DiskSourceKind::PartitionInPhysicalDiskImage, bootAtZero, 0, 64 * 512)),
        0);
    EXPECT_EQ(partition.GetFileSystem(), FileSystemKind::NTFS);
}

TEST_F(LogicalDiskTest, PhysicalKindsLeaveTheOpenFlagClear)
{
    const fs::path disk = Image(PartitionedImage(), "disk.img");
    CLogicalDisk logical;
    // Open succeeds on a whole-disk image, but IsOpen stays false. That is why the same object can
    // be opened again below and gets 0, not 1.
    ASSERT_EQ(logical.Open(ImageSource(DiskSourceKind::PhysicalDiskImage, disk, 0, 64 * 512)), 0);
    EXPECT_FALSE(logical.IsOpen());
    EXPECT_EQ(logical.SectorsPerCluster, 1u);
    // The cluster of a whole disk is its sector.
    std::vector<uint8_t> sector(512);
    // With one sector per cluster, cluster 19 is sector 19, where the marker lies.
    ASSERT_EQ(logical.ReadClusters(19, 1, sector.data()), 0);
    EXPECT_EQ(sector[0], 0x33);
    EXPECT_EQ(logical.Open(ImageSource(DiskSourceKind::PhysicalDiskImage, disk, 0, 64 * 512)), 0);
    // A missing whole-disk image still fails with 2.
    EXPECT_EQ(logical.Open(ImageSource(DiskSourceKind::PhysicalDiskImage, fs::path("/nonexistent/x.img"))),
              2);
}

TEST_F(LogicalDiskTest, SourceNamesKeepTheFirstColonForThePath)
{
    const fs::path odd = Image(ImageWith(64, {{0, PartitionSector({{0x06, 16, 48}})}}), "back:up.img");
    CLogicalDisk disk;
    ASSERT_EQ(disk.Open(ImageSource(DiskSourceKind::PhysicalDiskImage, odd, 0, 64 * 512)), 0);
    // A colon in the file name becomes an underscore in the source name.
    EXPECT_EQ(disk.GetSourceName(), L"back_up.img");
    disk.Close();
    // After Close the fields are set directly, and GetSourceName builds the name from them without
    // opening anything. The start sector is above 2^32 and must appear in full.
    disk.Kind = DiskSourceKind::PartitionInPhysicalDiskImage;
    disk.ImagePath = L"/img/a:b.raw";
    disk.StartSector = 5000000000ull;
    EXPECT_EQ(disk.GetSourceName(), L"a_b.raw_5000000000");
}

// The byte range of clusters as The Sleuth Kit reads it.
std::vector<uint8_t> Blkcat(const fs::path& image, const std::string& type, uint64_t unit, int count)
{
    // Runs blkcat on the image from the given unit for count units, drops stderr, and returns
    // stdout as bytes. The path is quoted so that spaces in it survive the shell.
    const std::string out = RunCommand("blkcat -f " + type + " '" + image.string() + "' " +
                                       std::to_string(unit) + " " + std::to_string(count) + " 2>/dev/null");
    return {out.begin(), out.end()};
}

TEST_F(LogicalDiskTest, SectorAndClusterReadsAgreeWithTheSleuthKit)
{
    // The test is skipped, not failed, when any of the three tools is missing.
    if (!HaveTool("mkfs.fat") || !HaveTool("mkntfs") || !HaveTool("blkcat"))
        GTEST_SKIP() << "mkfs.fat, mkntfs or blkcat missing";
    const fs::path fat = m_folder / "fat16.img";
    const fs::path ntfs = m_folder / "ntfs.img";
    int status = 0;
    // Builds a 16 MiB FAT16 image with 4 sectors per cluster and copies a 300 000-byte random file
    // into it, so the compared clusters hold real data.
    RunCommand("truncate -s 16M '" + fat.string() + "' && mkfs.fat -F 16 -s 4 '" + fat.string() +
                   "' >/dev/null && head -c 300000 /dev/urandom > '" + (m_folder / "r.bin").string() +
                   "' && MTOOLS_SKIP_CHECK=1 mcopy -i '" + fat.string() + "' '" +
                   (m_folder / "r.bin").string() + "' ::/R.BIN",
               &status);
    ASSERT_EQ(status, 0);
    // Builds an 8 MiB NTFS image with 4096-byte clusters, which gives the 8 sectors per cluster
    // checked below.
    RunCommand("truncate -s 8M '" + ntfs.string() + "' && mkntfs -F -Q -q -c 4096 '" + ntfs.string() +
                   "' >/dev/null 2>&1",
               &status);
    ASSERT_EQ(status, 0);

    CLogicalDisk fatDisk;
    ASSERT_EQ(fatDisk.Open(ImageSource(DiskSourceKind::LogicalDiskImage, fat)), 0);
    ASSERT_EQ(fatDisk.FileSystem, FileSystemKind::FAT16);
    // The Sleuth Kit addresses FAT by sector; cluster 2 starts at the first data sector.
    std::vector<uint8_t> cluster(4 * 512);
    for (uint64_t c : {2, 3, 40}) {
        ASSERT_EQ(fatDisk.ReadClusters(c, 1, cluster.data()), 0);
        // blkcat takes a FAT sector number, so cluster c is at (c − 2) × 4 + FirstDataSector. For
        // example, cluster 3 starts 4 sectors into the data area.
        EXPECT_EQ(cluster, Blkcat(fat, "fat", (c - 2) * 4 + fatDisk.FirstDataSector, 4)) << c;
    }
    std::vector<uint8_t> sector(512);
    ASSERT_EQ(fatDisk.ReadSectors(1, 1, sector.data()), 0);
    EXPECT_EQ(sector, Blkcat(fat, "fat", 1, 1));
    // Clusters 0 and 1 lie before the data area, so reading them returns 32.
    EXPECT_EQ(fatDisk.ReadClusters(1, 1, cluster.data()), 32); // no data before cluster 2
    EXPECT_EQ(fatDisk.ReadClusters(0, 1, cluster.data()), 32);

    CLogicalDisk ntfsDisk;
    ASSERT_EQ(ntfsDisk.Open(ImageSource(DiskSourceKind::LogicalDiskImage, ntfs)), 0);
    ASSERT_EQ(ntfsDisk.FileSystem, FileSystemKind::NTFS);
    EXPECT_EQ(ntfsDisk.SectorsPerCluster, 8u);
    std::vector<uint8_t> clusters(2 * 4096);
    // Reads two 4096-byte clusters each at cluster 0, at the MFT and at the last two clusters.
    // NTFS blkcat units are clusters, so the numbers pass through unchanged.
    for (uint64_t c : {uint64_t(0), ntfsDisk.MftCluster, ntfsDisk.ClusterCount - 2}) {
        ASSERT_EQ(ntfsDisk.ReadClusters(c, 2, clusters.data()), 0);
        EXPECT_EQ(clusters, Blkcat(ntfs, "ntfs", c, 2)) << c;
    }
    // A cluster past ClusterCount must be refused with the same code as an out-of-range sector.
    EXPECT_EQ(ntfsDisk.ReadClusters(ntfsDisk.ClusterCount + 10, 1, clusters.data()), 32);
}

} // namespace
