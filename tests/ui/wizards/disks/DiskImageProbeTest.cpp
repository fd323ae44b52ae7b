// Image files opened from the disk selection page: refused sizes and sectors, logical and
// whole-disk images, made with the real tools.
#include "ui/wizards/disks/DiskImageProbe.h"
#include "../support/WizardTestSupport.h"
#include "support/FixtureImages.h"
#include "support/FuseFailingImage.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace {

std::filesystem::path MadeFile(const std::string& name, const std::string& bytes)
{
    const auto path = PrivateScratchFolder("probed-images") / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

DiskImageProbe Probe(const std::filesystem::path& path)
{
    return ProbeDiskImage(path.wstring());
}

TEST(DiskImageProbe, RefusesWhatIsNoDiskImage)
{
    EXPECT_EQ(Probe("/nonexistent/disk.img").Code, DiskImageProbe::CouldNotOpen);
    EXPECT_EQ(Probe(MadeFile("short.img", std::string(511, 'x'))).Code, DiskImageProbe::BadSize);
    EXPECT_EQ(Probe(MadeFile("odd.img", std::string(1000, 'x'))).Code, DiskImageProbe::BadSize);
    EXPECT_EQ(Probe(ondrevo::test::BuildScratchDir()).Code, DiskImageProbe::BadSize);
    const auto fat12 = ondrevo::test::FixtureImage("fat12");
    ASSERT_FALSE(fat12.empty());
    EXPECT_EQ(Probe(fat12).Code, DiskImageProbe::NotADiskImage);
}

TEST(DiskImageProbe, BootSectorsOpenAsLogicalImages)
{
    const std::pair<const char*, FileSystemKind> cases[] = {
        {"ntfs", FileSystemKind::NTFS}, {"fat32", FileSystemKind::FAT32}, {"fat16", FileSystemKind::FAT16}};
    for (const auto& [name, fileSystem] : cases) {
        const auto image = ondrevo::test::FixtureImage(name);
        ASSERT_FALSE(image.empty()) << name;
        const DiskImageProbe probe = Probe(image);
        EXPECT_EQ(probe.Code, DiskImageProbe::Opened) << name;
        EXPECT_FALSE(probe.IsWholeDisk);
        EXPECT_EQ(probe.Logical.Kind, DiskSourceKind::LogicalDiskImage);
        EXPECT_EQ(probe.Logical.FileSystem, fileSystem);
        EXPECT_EQ(probe.Logical.Size, std::filesystem::file_size(image));
        EXPECT_EQ(probe.Logical.ImagePath, image.wstring());
    }
}

TEST(DiskImageProbe, PartitionSectorsOpenAsWholeDiskImagesAlsoReadOnly)
{
    for (const char* name : {"physical", "disk-3primary", "disk-4primary"}) {
        const auto image = ondrevo::test::FixtureImage(name);
        ASSERT_FALSE(image.empty()) << name;
        // An evidence copy: nobody may write it, and opening it must not need to.
        const auto copy = PrivateScratchFolder("probed-images") / (std::string(name) + "-readonly.img");
        std::filesystem::remove(copy);
        std::filesystem::copy_file(image, copy);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_read);
        const DiskImageProbe probe = Probe(copy);
        EXPECT_EQ(probe.Code, DiskImageProbe::Opened) << name;
        EXPECT_TRUE(probe.IsWholeDisk);
        EXPECT_EQ(probe.WholeDisk.Kind, DiskSourceKind::PhysicalDiskImage);
        EXPECT_EQ(probe.WholeDisk.Size, std::filesystem::file_size(image));
    }
}

// A disk whose sector 0 holds zeros (its partition sector wiped, or lost when a failing disk was
// imaged) is searched as a whole disk.
TEST(DiskImageProbe, ASectorZeroOfZerosOpensAsAWholeDiskImage)
{
    const auto image = ondrevo::test::FixtureImage("physical");
    ASSERT_FALSE(image.empty());
    const auto copy = PrivateScratchFolder("probed-images") / "sector-0-lost.img";
    std::filesystem::remove(copy);
    std::filesystem::copy_file(image, copy);
    {
        std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
        file.write(std::string(512, '\0').data(), 512);
    }
    for (const auto& path : {copy, MadeFile("zeros.img", std::string(1024, '\0'))}) {
        const DiskImageProbe probe = Probe(path);
        EXPECT_EQ(probe.Code, DiskImageProbe::Opened) << path;
        EXPECT_TRUE(probe.IsWholeDisk) << path;
        EXPECT_EQ(probe.WholeDisk.Kind, DiskSourceKind::PhysicalDiskImage);
        EXPECT_EQ(probe.WholeDisk.Size, std::filesystem::file_size(path));
    }
}

// An image of a failing disk whose sector 0 fails opens as its twin with sector 0 zeroed opens: as a
// whole disk searched without its partition table. One none of whose sectors read is refused, and
// the words name the read's error.
TEST(DiskImageProbe, ASectorZeroThatFailsOpensAsItsZeroedTwinAndADeadImageNamesItsError)
{
    const auto image = ondrevo::test::FixtureImage("physical");
    ASSERT_FALSE(image.empty());
    const auto folder = PrivateScratchFolder("probed-images");
    ondrevo::test::MakeZeroedTwin(image, {0}, folder / "zeroed-twin.img");
    const DiskImageProbe twin = Probe(folder / "zeroed-twin.img");
    ASSERT_EQ(twin.Code, DiskImageProbe::Opened);
    {
        ondrevo::test::CFuseFailingImage failing(image, {0});
        ONDREVO_REQUIRE_FUSE(failing);
        const DiskImageProbe probe = Probe(failing.Path());
        EXPECT_EQ(probe.Code, DiskImageProbe::Opened);
        EXPECT_EQ(probe.IsWholeDisk, twin.IsWholeDisk);
        EXPECT_EQ(probe.WholeDisk.Kind, DiskSourceKind::PhysicalDiskImage);
        EXPECT_EQ(probe.WholeDisk.Size, twin.WholeDisk.Size);
        EXPECT_EQ(probe.WholeDisk.ImagePath, failing.Path().wstring());
    }
    const auto small = folder / "dead.img";
    ondrevo::test::CFuseFailingImage dead(small, MakeImageToFailWhole(small));
    ONDREVO_REQUIRE_FUSE(dead);
    const DiskImageProbe probe = Probe(dead.Path());
    EXPECT_EQ(probe.Code, DiskImageProbe::Unreadable);
    EXPECT_EQ(probe.ReadError, EIO);
}

} // namespace
