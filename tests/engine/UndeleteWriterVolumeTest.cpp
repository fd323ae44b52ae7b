/*
 * Checks the undelete writer on real NTFS and FAT16 fixture images, with The Sleuth Kit's fls,
 * istat and icat as an independent reference. Items are built from the record numbers and first
 * clusters those tools report, and the writer runs on them. Each output must then match a known
 * MD5 and the bytes icat gives for the same entry. The tests skip when the tools are missing, and
 * the FAT test hashes the image before and after the run to show it was not written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "disk/LogicalDisk.h"
#include "engine/UndeleteWriter.h"
#include "foundation/RegistrySettings.h"
#include "support/ExternalTool.h"
#include "support/Files.h"
#include "support/FixtureImages.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using namespace ondrevo::test;

using ondrevo::test::FileBytes;
using ondrevo::test::Md5OfBytes;

namespace {

// The deleted record fls gives for a path of the image ("247-128-2"), or empty.
std::string DeletedAddress(const fs::path& image, const std::string& path)
{
    // -r recurses, -p prints full paths and -d lists only deleted entries.
    const auto listing = RunTool({"fls", "-r", "-p", "-d", image.string()});
    if (!listing)
        return {};
    // Lines read "-/r * 247-128-2:<TAB>path".
    const size_t at = listing->find(":\t" + path + "\n");
    // The address lies between the last "* " before the match and the ":\t" that ends it. "-/r *
    // 247-128-2:\tname" gives "247-128-2". A failed tool or an absent path gives an empty string.
    const size_t star = at == std::string::npos ? at : listing->rfind("* ", at);
    return star == std::string::npos ? std::string() : listing->substr(star + 2, at - star - 2);
}

} // namespace

TEST(UndeleteWriterVolumeTest, DeletedNtfsFilesAndStreamsMatchTheOriginalsAndIcat)
{
    if (!ToolAvailable("fls") || !ToolAvailable("icat"))
        GTEST_SKIP() << "The Sleuth Kit is not installed";
    const fs::path image = FixtureImage("ntfs");
    ASSERT_FALSE(image.empty());
    const fs::path result = BuildScratchDir() / "undelete-writer-volume" / "ntfs";
    fs::remove_all(result);
    fs::create_directories(result);

    CRegistrySettings settings;
    settings.SetString(L"Options\\Last Settings", L"Result Folder", result.wstring() + L"/", false);
    ResultSetList sets;
    ScannedSourceList sources;
    DiskSource source;
    // A logical disk image, so item paths are named below "ntfs.img:\" rather than a disk.
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = image.wstring();
    const int32_t sourceIndex = sources.Append(source);
    auto set = std::make_shared<ResultSet>(0);
    sets.Append(set);

    const std::string files[] = {"deleted with stream.txt", "deleted big.bin"};
    for (const std::string& name : files) {
        const std::string address = DeletedAddress(image, name);
        ASSERT_FALSE(address.empty()) << name;
        FoundItem item;
        item.Deleted = true;
        item.Selected = true;
        item.FolderPath = L"ntfs.img:\\";
        item.Name = fs::path(name).wstring();
        // stoull stops at the first '-', so "247-128-2" gives record 247.
        item.MftRecord = std::stoull(address);
        item.SourceIndex = sourceIndex;
        set->Append(item);
    }

    CUndeleteWriter writer(sets, sources, settings);
    EXPECT_EQ(writer.Run(nullptr, 2, 0), 0);
    EXPECT_EQ(writer.Progress.FilesDone.load(), 2u);

    const fs::path folder = result / "OVQ_UNDELETED" / "ntfs.img";
    EXPECT_EQ(Md5OfBytes(FileBytes(folder / "deleted big.bin")), "b108caa567ca8831032e70fd3ceb8910");
    // The named stream "hidden" of the deleted file is written beside it as "<name>__hidden".
    EXPECT_EQ(Md5OfBytes(FileBytes(folder / "deleted with stream.txt__hidden")),
              "e8f69e12bec57d9b0eaf4ff71581c5d6");
    const std::pair<std::string, std::string> oracle[] = {
        {"deleted with stream.txt", DeletedAddress(image, "deleted with stream.txt")},
        {"deleted with stream.txt__hidden", DeletedAddress(image, "deleted with stream.txt:hidden")},
        {"deleted big.bin", DeletedAddress(image, "deleted big.bin")},
    };
    for (const auto& [output, address] : oracle)
        EXPECT_EQ(FileBytes(folder / output), RunTool({"icat", image.string(), address}).value_or("?"))
            << output;
}

namespace {

// The first cluster of an entry, from the first sector istat lists.
uint64_t FirstCluster(const fs::path& image, const std::string& address, const CLogicalDisk& disk)
{
    const auto details = RunTool({"istat", image.string(), address});
    // istat prints "Sectors:" on its own line, followed by the first sector; substr(sectors + 9)
    // skips exactly those 9 characters.
    const size_t sectors = details ? details->find("Sectors:\n") : std::string::npos;
    if (sectors == std::string::npos)
        return 0;
    const uint64_t sector = std::stoull(details->substr(sectors + 9));
    // FAT numbers data clusters from 2. With data starting at sector 300 and 4 sectors per
    // cluster, sector 308 gives (308 - 300) / 4 + 2 = 4. The 0 returned on failure is caught by
    // the check that every first cluster is at least 2.
    return (sector - disk.FirstDataSector) / disk.SectorsPerCluster + 2;
}

} // namespace

TEST(UndeleteWriterVolumeTest, FatFilesMatchTheOriginalsAndIcatAndTheImageIsNeverWritten)
{
    if (!ToolAvailable("fls") || !ToolAvailable("icat") || !ToolAvailable("istat"))
        GTEST_SKIP() << "The Sleuth Kit is not installed";
    const fs::path image = FixtureImage("fat16");
    ASSERT_FALSE(image.empty());
    const std::string imageBefore = Md5OfBytes(FileBytes(image));
    const fs::path result = BuildScratchDir() / "undelete-writer-volume" / "fat16";
    fs::remove_all(result);
    fs::create_directories(result);

    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = image.wstring();
    CLogicalDisk disk;
    // The disk is opened only for its geometry in FirstCluster, and is closed before the writer
    // runs.
    ASSERT_EQ(disk.Open(source), 0);

    CRegistrySettings settings;
    // Unlike the other tests, no trailing slash is added here, yet the output is still expected
    // under result/OVQ_UNDELETED.
    settings.SetString(L"Options\\Last Settings", L"Result Folder", result.wstring(), false);
    ResultSetList sets;
    ScannedSourceList sources;
    const int32_t sourceIndex = sources.Append(source);
    auto set = std::make_shared<ResultSet>(0);
    sets.Append(set);
    struct Case
    {
        std::string path, address, md5;
        uint64_t size;
        bool deleted;
    } cases[] = {
        {"Deleted long name document.txt", "19", "246efd76974c504c5039406e95e168b9", 4000, true},
        {"A very long file name for testing.txt", "8", "b8a252b2a6cac4d6323aa1f7efe64af3", 3000, false},
    };
    for (const Case& c : cases) {
        FoundItem item;
        item.Deleted = c.deleted;
        item.Selected = true;
        item.FolderPath = L"fat16.img:\\";
        item.Name = fs::path(c.path).wstring();
        item.Size = c.size;
        item.FirstCluster = FirstCluster(image, c.address, disk);
        ASSERT_GE(item.FirstCluster, 2u) << c.path;
        item.SourceIndex = sourceIndex;
        set->Append(item);
    }
    disk.Close();

    CUndeleteWriter writer(sets, sources, settings);
    EXPECT_EQ(writer.Run(nullptr, 2, 0), 0);
    for (const Case& c : cases) {
        const std::string bytes = FileBytes(result / "OVQ_UNDELETED" / "fat16.img" / c.path);
        EXPECT_EQ(Md5OfBytes(bytes), c.md5) << c.path;
        EXPECT_EQ(bytes, RunTool({"icat", image.string(), c.address}).value_or("?")) << c.path;
    }
    // The image's hash must be the same as before the run.
    EXPECT_EQ(Md5OfBytes(FileBytes(image)), imageBefore);
}
