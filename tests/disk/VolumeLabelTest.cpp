// Volume labels in the drive list, read from the volumes' own structures and compared with what
// blkid reads from the same images.
#include <gtest/gtest.h>

#include "DiskTestSupport.h"
#include "disk/BootSector.h"
#include "disk/LogicalDriveList.h"
#include "platform/TextEncoding.h"
#include "support/ExternalTool.h"
#include "support/FixtureImages.h"

using namespace disktest;

namespace {

void RunOrFail(const std::vector<std::string>& arguments)
{
    ASSERT_TRUE(ondrevo::test::RunTool(arguments)) << arguments.front() << " failed";
}

void Overwrite(const fs::path& image, uint64_t offset, const std::string& bytes)
{
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Where the root folder of a FAT12 or FAT16 image starts, in bytes.
uint64_t FatRootOffset(const fs::path& image)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(image);
    const BootSectorFields fields = ReadBootSectorFields(bytes.data());
    return uint64_t{LayOutFat(fields, fields.BytesPerSector).RootLocation} * fields.BytesPerSector;
}

// The label blkid reads: the root folder's, else (FAT) the boot sector's.
std::string BlkidLabel(const fs::path& image)
{
    for (const char* tag : {"LABEL", "LABEL_FATBOOT"}) {
        const auto value = ondrevo::test::RunTool({"blkid", "-p", "-s", tag, "-o", "value", image.string()});
        if (value && !value->empty())
            return value->substr(0, value->find_last_not_of('\n') + 1);
    }
    return {};
}

TEST(VolumeLabel, TheDriveListShowsEachVolumesLabelAsBlkidReadsIt)
{
    ScratchFolder folder;
    struct Case
    {
        char letter;
        fs::path image;
        std::wstring label;
    };
    std::vector<Case> cases = {
        {'C', ondrevo::test::FixtureImage("fat16"), L"FIX16"},
        {'D', ondrevo::test::FixtureImage("fat32"), L"FIX32"},
        {'E', ondrevo::test::FixtureImage("ntfs"), L"FIXNTFS"},
    };
    for (const Case& c : cases)
        ASSERT_FALSE(c.image.empty());

    // NTFS keeps its label in $Volume only.
    const fs::path ntfs = folder / "ntfs.img";
    std::ofstream(ntfs).close();
    fs::resize_file(ntfs, 2 << 20);
    RunOrFail({"mkntfs", "-F", "-f", "-Q", "-L", "Données été", ntfs.string()});
    cases.push_back({'F', ntfs, L"Données été"});

    // The root folder's label and none in the boot sector.
    const fs::path rootOnly = folder / "root-only.img";
    RunOrFail({"mkfs.fat", "-C", rootOnly.string(), "2048"});
    RunOrFail({"mlabel", "-i", rootOnly.string(), "::ROOTONLY"});
    Overwrite(rootOnly, 0x2B, "NO NAME    ");
    cases.push_back({'G', rootOnly, L"ROOTONLY"});

    // Root and boot sector disagree: the root's label holds.
    const fs::path both = folder / "both.img";
    RunOrFail({"mkfs.fat", "-F", "32", "-C", both.string(), "40000", "-n", "ROOT32"});
    Overwrite(both, 0x47, "OTHER32    ");
    cases.push_back({'H', both, L"ROOT32"});

    // The root's label entry was deleted: the boot sector's label stands in.
    const fs::path bootOnly = folder / "boot-only.img";
    RunOrFail({"mkfs.fat", "-F", "16", "-C", bootOnly.string(), "16384", "-n", "BOOTONLY"});
    Overwrite(bootOnly, FatRootOffset(bootOnly), "\xE5");
    cases.push_back({'I', bootOnly, L"BOOTONLY"});

    // A FAT32 root of deleted entries whose cluster links to itself: read once, then the boot
    // sector's label.
    const fs::path looped = folder / "looped.img";
    RunOrFail({"mkfs.fat", "-F", "32", "-C", looped.string(), "40000", "-n", "LOOPED"});
    {
        const std::vector<uint8_t> bytes = ReadFileBytes(looped);
        const BootSectorFields fields = ReadBootSectorFields(bytes.data());
        const FatLayout layout = LayOutFat(fields, fields.BytesPerSector);
        const uint64_t clusterBytes = uint64_t{fields.SectorsPerCluster} * fields.BytesPerSector;
        const uint64_t root =
            (layout.FirstDataSector + (layout.RootLocation - 2) * fields.SectorsPerCluster) *
            fields.BytesPerSector;
        std::string deleted(clusterBytes, 'A');
        for (uint64_t at = 0; at < clusterBytes; at += 32)
            deleted[at] = '\xE5';
        Overwrite(looped, root, deleted);
        const uint32_t self = layout.RootLocation;
        const std::string link(reinterpret_cast<const char*>(&self), 4);
        for (uint32_t copy = 0; copy < fields.FatCount; ++copy)
            Overwrite(looped,
                      (fields.ReservedSectors + uint64_t{copy} * fields.FatSize) * fields.BytesPerSector +
                          self * 4,
                      link);
    }
    cases.push_back({'J', looped, L"LOOPED"});

    std::string map;
    for (const Case& c : cases)
        map += std::string(1, c.letter) + "=" + c.image.string() + ";";
    const DriveMapScope scope(map);
    std::vector<LogicalDriveInfo> drives;
    ASSERT_EQ(GetLogicalDiskList(drives), 0);
    ASSERT_EQ(drives.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].image.filename().string());
        EXPECT_TRUE(drives[i].Valid);
        EXPECT_EQ(drives[i].VolumeLabel, cases[i].label);
        EXPECT_EQ(ondrevo::WideToUtf8(drives[i].VolumeLabel), BlkidLabel(cases[i].image));
    }
}

} // namespace
