// Folders that a Complete Search finds by their "." entries alone are read only as far as their
// entries go, as a volume and as a whole disk: the search reads little more than the volume, and the
// rebuilt tree holds every entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "PrivateEngineTest.h"
#include "disk/LogicalDisk.h"
#include "foundation/LogFile.h"
#include "platform/TextEncoding.h"
#include "support/Files.h"
#include "support/FixtureImages.h"
#include "support/FuseFailingImage.h"
#include "support/ManifestPath.h"

namespace fs = std::filesystem;
using ondrevo::test::BytesReadByTheProcess;
using ondrevo::test::FileBytes;

namespace {

constexpr uint64_t kSector = 512;
const std::string kBig = "/[Lost Files]/$$$Folder00000001/";

// The lost-folders-fat32 fixture: a FAT32 volume of one-sector clusters whose root names nothing.
// Its folders: 3,000 empty ones, one cluster each; BIG (found as "$$$Folder00000001"), whose 300
// long-named files (every seventh deleted) fill about a hundred clusters in a row; BIG's INNER.
class LostFolderReadTest : public PrivateEngineTest, public ::testing::WithParamInterface<bool>
{
protected:
    LostFolderReadTest() : PrivateEngineTest("lostfolderread")
    {
        SetPreference(L"Skip overwritten files", 0);
        SetPreference(L"Skip files with overwritten first cluster", 0);
        SetPreference(L"Determine files types", 0);
        m_selection.CurrentSearchMethod = SearchMethod::Complete;
    }

    // Searches image as a volume or as a whole disk: the items' paths below their source ('/'
    // separators, folders ending with one) with their sizes, sorted; the first cluster of BIG.
    std::vector<std::string> Search(const fs::path& image, bool wholeDisk, uint32_t* bigCluster = nullptr)
    {
        m_selection.SelectedLogicalDisks.clear();
        m_selection.SelectedPhysicalDisks.clear();
        if (wholeDisk)
            SelectWholeDiskPath(image);
        else
            SelectVolumePath(image, FileSystemKind::FAT32);
        std::vector<std::string> listing;
        RunAndKeep([&](const FoundItem& item) {
            const std::string path = ondrevo::test::ManifestPathOf(item) + (item.IsFolder ? "/" : "");
            listing.push_back(path + " " + std::to_string(item.Size));
            if (bigCluster != nullptr && path == kBig)
                *bigCluster = item.FirstCluster;
        });
        std::sort(listing.begin(), listing.end());
        return listing;
    }
};

std::string Joined(const std::vector<std::string>& rows)
{
    std::string text;
    for (const std::string& row : rows)
        text += row + "\n";
    return text;
}

} // namespace

TEST_P(LostFolderReadTest, FoundFoldersAreReadAsFarAsTheirEntriesGoAndNoFurther)
{
    const fs::path image = ondrevo::test::FixtureImage("lost-folders-fat32");
    if (image.empty())
        GTEST_SKIP() << "fixture image missing";
    const uint64_t before = BytesReadByTheProcess();
    const std::vector<std::string> listing = Search(image, GetParam());
    const uint64_t read = BytesReadByTheProcess() - before;
    // Read as 128 KiB each, the 3,000 empty folders alone took ten times the volume.
    EXPECT_LT(read, 2 * fs::file_size(image));

    // The empty folders have no entries and show nothing; BIG shows every entry, the last ones in
    // its last cluster too, and INNER below it with its files.
    std::vector<std::string> folders, bigFiles, others;
    for (const std::string& row : listing) {
        if (row.ends_with("/ 0"))
            folders.push_back(row);
        else if (row.starts_with(kBig) && row.find('/', kBig.size()) == std::string::npos)
            bigFiles.push_back(row);
        else
            others.push_back(row);
    }
    EXPECT_EQ(folders, (std::vector<std::string>{"/[Lost Files]/ 0", kBig + " 0", kBig + "INNER/ 0"}))
        << Joined(listing);
    EXPECT_EQ(others,
              (std::vector<std::string>{kBig + "INNER/first.txt 700", kBig + "INNER/second.txt 1000"}));
    ASSERT_EQ(bigFiles.size(), 300u) << Joined(listing);
    size_t named = 0;
    for (const ondrevo::test::ManifestEntry& row : ondrevo::test::ReadManifest("lost-folders-fat32")) {
        const std::string name = fs::path(row.path).filename().string();
        // "Empty file number NNN in ...": every seventh was deleted, and its long name lost a part.
        if (row.kind == "file" && row.path.starts_with("/BIG/") && !row.path.starts_with("/BIG/INNER/") &&
            std::stoi(name.substr(18, 3)) % 7 != 0) {
            EXPECT_TRUE(std::binary_search(bigFiles.begin(), bigFiles.end(), kBig + name + " 0")) << name;
            ++named;
        }
    }
    EXPECT_EQ(named, 257u);
}

INSTANTIATE_TEST_SUITE_P(AsVolumeAndAsWholeDisk, LostFolderReadTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WholeDisk" : "Volume");
                         });

// A sector of a found folder that cannot be read, past what a first read of it takes: its zeros are
// no end of the folder, and the entries after it are read as when the sector held no entry at all.
TEST_F(LostFolderReadTest, AnUnreadableSectorInsideAFoundFolderDoesNotEndIt)
{
    const fs::path image = ondrevo::test::FixtureImage("lost-folders-fat32");
    if (image.empty())
        GTEST_SKIP() << "fixture image missing";
    uint32_t bigCluster = 0;
    const std::vector<std::string> whole = Search(image, false, &bigCluster);
    ASSERT_GE(bigCluster, 2u);
    CLogicalDisk disk;
    ASSERT_EQ(disk.Open(VolumeImageSource(image)), 0);
    const uint64_t bad = disk.FirstDataSector + (uint64_t{bigCluster} - 2) * disk.SectorsPerCluster + 9;
    disk.Close();

    const fs::path twin = m_dir / "twin.img";
    fs::copy_file(image, twin);
    {
        std::fstream file(twin, std::ios::in | std::ios::out | std::ios::binary);
        const std::string meaningless(kSector, '\xFF');
        file.seekp(static_cast<std::streamoff>(bad * kSector));
        file.write(meaningless.data(), kSector);
    }
    const std::vector<std::string> expected = Search(twin, false);
    ASSERT_LT(expected.size(), whole.size());
    ASSERT_GT(expected.size(), whole.size() - 10);

    ondrevo::test::CFuseFailingImage failing(image, {bad});
    ONDREVO_REQUIRE_FUSE(failing);
    for (const bool wholeDisk : {false, true}) {
        SCOPED_TRACE(wholeDisk ? "whole disk" : "volume");
        const fs::path logPath = m_dir / "search.log";
        ASSERT_EQ(theLog.Open(logPath.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"", L"", L"", L""), 0);
        const std::vector<std::string> found = Search(failing.Path(), wholeDisk);
        theLog.Close();
        EXPECT_GT(failing.FailedReadCount(), 0u);
        EXPECT_EQ(found, expected) << FileBytes(logPath);
    }
}
