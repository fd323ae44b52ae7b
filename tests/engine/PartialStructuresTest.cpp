#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "FailingDiskSearch.h"
#include "disk/LogicalDisk.h"
#include "engine/RecoveryRating.h"
#include "filesystems/MFTEntry.h"
#include "foundation/ByteOrder.h"
#include "support/FixtureImages.h"

// A disk structure with one sector that cannot be read, or that a rescue tool filled with zeros,
// costs only what that sector held: the rest of the in-use bitmap, of a recycle bin's index file,
// of a folder's index block or of a file record is kept, as on the image with the sector zeroed.
using namespace failing_disk;

namespace {

constexpr uint64_t kNtfsRootFolder = 5;
constexpr uint64_t kNtfsBitmap = 6;

class PartialStructuresTest : public FailingDiskSearchTest
{
protected:
    // A fresh copy of the fixture as <m_dir>/<folder>/disk.img: every copy has the same file name,
    // which is the source's name in every item path.
    fs::path CopyOf(const fs::path& fixture, const std::string& folder)
    {
        const fs::path copy = m_dir / folder / "disk.img";
        fs::remove_all(copy.parent_path());
        fs::create_directories(copy.parent_path());
        fs::copy_file(fixture, copy);
        return copy;
    }

    struct Twins
    {
        Outcome Sound;
        Outcome Zeroed;
        Outcome Failing;
    };

    // The search of the fixture as it is, with the sectors zeroed and with them failing; false
    // (with the reason in skip) when the failing copy cannot be made here.
    bool SearchTwins(const fs::path& fixture, const std::set<uint64_t>& sectors, FileSystemKind kind,
                     SearchMethod method, Twins& twins, std::string& skip)
    {
        twins.Sound = Search(CopyOf(fixture, "sound"), false, kind, "sound.log", method);
        const fs::path zeroed = CopyOf(fixture, "zeroed");
        ZeroSectors(zeroed, sectors);
        twins.Zeroed = Search(zeroed, false, kind, "zeroed.log", method);
        return WithBadSectors(
            CopyOf(fixture, "bad"), sectors,
            [&](const fs::path& path) { twins.Failing = Search(path, false, kind, "bad.log", method); },
            skip);
    }
};

// The image's bytes.
std::vector<uint8_t> ImageBytes(const fs::path& image)
{
    std::ifstream file(image, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The first sector boundary at which what stands there passes the test; UINT64_MAX for none.
uint64_t FindSector(const std::vector<uint8_t>& bytes, const std::function<bool(const uint8_t*)>& test)
{
    for (uint64_t at = 0; at + kSector <= bytes.size(); at += kSector)
        if (test(bytes.data() + at))
            return at;
    return UINT64_MAX;
}

// An INFO2 file of version 5 with 800-byte records.
bool IsInfo2(const uint8_t* bytes)
{
    return ondrevo::LoadU32LE(bytes) == 5 && ondrevo::LoadU32LE(bytes + 12) == 800;
}

// The clusters of a stream of an NTFS record, in order.
std::vector<uint64_t> StreamClusters(const fs::path& image, uint64_t record, uint32_t type,
                                     const std::wstring& name)
{
    CLogicalDisk disk;
    if (disk.Open(VolumeImageSource(image)) != 0)
        return {};
    std::vector<uint8_t> bytes(disk.MftRecordSize);
    CMFTEntry entry(&disk);
    std::vector<NtfsRun> runs;
    if (disk.ReadMFTEntry(bytes.data(), record, false) != 0 ||
        entry.Parse(bytes.data(), record, false) != 0 || entry.GetRuns(type, name, runs) != 0)
        return {};
    std::vector<uint64_t> clusters;
    int64_t lcn = 0;
    for (const NtfsRun& run : runs) {
        if (run.IsMarker()) {
            lcn = 0;
            continue;
        }
        if (run.Delta == 0)
            continue;
        lcn += run.Delta;
        for (uint64_t c = 0; c < run.Length; ++c)
            clusters.push_back(static_cast<uint64_t>(lcn) + c);
    }
    disk.Close();
    return clusters;
}

} // namespace

// A sector of "$Bitmap" that cannot be read leaves unknown only the clusters whose bits it holds:
// the deleted files on them are rated Unknown, every other one as on the image with the sector
// zeroed. The volume's bitmap has two sectors, the first of them for the clusters of most files.
TEST_P(PartialStructuresTest, AnUnreadableSectorOfTheInUseBitmapLeavesUnknownOnlyTheFilesItMaps)
{
    const fs::path fixture = ondrevo::test::FixtureImage("ntfs");
    if (fixture.empty())
        GTEST_SKIP() << "fixture image missing";
    const std::vector<uint64_t> bitmap = StreamClusters(fixture, kNtfsBitmap, AttrData, L"");
    ASSERT_FALSE(bitmap.empty());
    constexpr uint64_t clustersPerSector = kSector * 8;
    size_t mapped = 0;
    size_t elsewhere = 0;
    for (const uint64_t half : {0u, 1u}) {
        SCOPED_TRACE("bitmap sector " + std::to_string(half));
        Twins twins;
        std::string skip;
        if (!SearchTwins(fixture, {bitmap.at(0) * 8 + half}, FileSystemKind::NTFS, SearchMethod::Fast, twins,
                         skip))
            GTEST_SKIP() << skip;
        EXPECT_EQ(twins.Failing.Items, twins.Zeroed.Items) << twins.Failing.Log;
        for (const auto& [path, item] : twins.Zeroed.Found) {
            if (!item.Deleted || item.FirstCluster == 0)
                continue;
            const std::vector<uint64_t> clusters = StreamClusters(fixture, item.MftRecord, AttrData, L"");
            const bool onIt = std::any_of(clusters.begin(), clusters.end(),
                                          [&](uint64_t c) { return c / clustersPerSector == half; });
            ++(onIt ? mapped : elsewhere);
            const RecoveryStatus expected = onIt ? RecoveryStatus::Unknown : item.Status;
            ASSERT_EQ(twins.Failing.Found.count(path), 1u) << path;
            EXPECT_EQ(twins.Failing.Found.at(path).Status, expected) << path;
        }
    }
    EXPECT_GT(mapped, 0u);
    EXPECT_GT(elsewhere, 0u);
}

// A sector of the FAT that neither copy could give leaves unknown only the clusters whose entries
// it holds: zeros stand there, which would show those clusters as free. The deleted files touching
// them are rated Unknown, every other one as on the sound image; a sector the other copy gives
// costs nothing. The volume's deleted files lie on the entries of its first two FAT sectors, one of
// them on both.
TEST_P(PartialStructuresTest, AFatSectorLostInBothCopiesLeavesUnknownOnlyTheFilesOnItsEntries)
{
    const fs::path fixture = ondrevo::test::FixtureImage("kinds-fat32");
    if (fixture.empty())
        GTEST_SKIP() << "fixture image missing";
    CLogicalDisk disk;
    ASSERT_EQ(disk.Open(VolumeImageSource(fixture)), 0);
    const uint64_t fatStart = disk.ReservedSectors;
    const uint64_t fatSize = disk.FatSize;
    const uint64_t entriesPerSector = disk.SectorSize / disk.FatEntryWidth;
    const uint64_t clusterBytes = uint64_t(disk.SectorsPerCluster) * disk.SectorSize;
    ASSERT_EQ(disk.FatCount, 2);
    disk.Close();
    struct Case
    {
        const char* Name;
        std::set<uint64_t> Failing;
        uint64_t Lost; // the FAT sector no copy gives; UINT64_MAX for none
    };
    const Case cases[] = {
        {"sector 0 in both copies", {fatStart, fatStart + fatSize}, 0},
        {"sector 1 in both copies", {fatStart + 1, fatStart + fatSize + 1}, 1},
        {"sector 1 in copy 1 only", {fatStart + 1}, UINT64_MAX},
    };
    size_t mapped = 0;
    size_t elsewhere = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Twins twins;
        std::string skip;
        if (!SearchTwins(fixture, c.Failing, FileSystemKind::FAT32, SearchMethod::Fast, twins, skip))
            GTEST_SKIP() << skip;
        for (const auto& [path, item] : twins.Sound.Found) {
            if (!item.Deleted || item.FirstCluster == 0 || item.Size == 0)
                continue;
            const uint64_t first = item.FirstCluster;
            const uint64_t end = first + ClustersOfSize(item.Size, clusterBytes);
            const bool onIt = first / entriesPerSector <= c.Lost && c.Lost <= (end - 1) / entriesPerSector;
            ++(onIt ? mapped : elsewhere);
            if (onIt) {
                EXPECT_NE(item.Status, RecoveryStatus::Unknown) << path;
            }
            ASSERT_EQ(twins.Failing.Found.count(path), 1u) << path << "\n" << twins.Failing.Log;
            EXPECT_EQ(twins.Failing.Found.at(path).Status, onIt ? RecoveryStatus::Unknown : item.Status)
                << path << "\n"
                << twins.Failing.Log;
        }
    }
    EXPECT_GT(mapped, 0u);
    EXPECT_GT(elsewhere, 0u);
}

// One sector of a recycle bin's index file that cannot be read costs only the records whose fields
// lie in it: the files of the records read get their names back as on the image with the sector
// zeroed. INFO2 records are 800 bytes, so its second sector holds the end of the first record and
// the start of the second, but not the number and path of either.
TEST_P(PartialStructuresTest, AnUnreadableSectorOfABinIndexFileCostsOnlyTheRecordsInIt)
{
    struct Case
    {
        const char* Name;
        const char* Fixture;
        FileSystemKind Kind;
        std::function<bool(const uint8_t*)> IsIndexFile; // at its first byte
        const char* Renamed;                             // a file named from the records read
    };
    const Case cases[] = {
        {"INFO2 on NTFS", "bins-ntfs", FileSystemKind::NTFS, IsInfo2, "/Old/xp kept.txt"},
        {"INFO2 on FAT32", "bins-fat32", FileSystemKind::FAT32, IsInfo2, "/DOCS/emptied.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path fixture = ondrevo::test::FixtureImage(c.Fixture);
        if (fixture.empty())
            GTEST_SKIP() << "fixture image missing";
        const std::vector<uint8_t> bytes = ImageBytes(fixture);
        const uint64_t start = FindSector(bytes, c.IsIndexFile);
        ASSERT_LT(start, bytes.size());
        Twins twins;
        std::string skip;
        if (!SearchTwins(fixture, {start / kSector + 1}, c.Kind, SearchMethod::Fast, twins, skip))
            GTEST_SKIP() << skip;
        EXPECT_EQ(twins.Failing.Items, twins.Zeroed.Items) << twins.Failing.Log;
        EXPECT_EQ(twins.Failing.Found.count(c.Renamed), 1u) << twins.Failing.Log;
        EXPECT_EQ(twins.Zeroed.Found.count(c.Renamed), 1u);
    }
}

// A sector of a folder's INDX block whose update-sequence check fails (here: filled with zeros) is
// taken as one that could not be read: every entry wholly in the other sectors is kept, as with
// the sector failing, and a sector past the block's last entry costs nothing. The root's block
// holds the way to both recycle-bin folders.
TEST_P(PartialStructuresTest, AnIndexBlockSectorThatFailsItsCheckCostsOnlyTheEntriesInIt)
{
    const fs::path fixture = ondrevo::test::FixtureImage("bins-ntfs");
    if (fixture.empty())
        GTEST_SKIP() << "fixture image missing";
    const std::vector<uint64_t> index =
        StreamClusters(fixture, kNtfsRootFolder, AttrIndexAllocation, L"$I30");
    ASSERT_FALSE(index.empty());
    const std::vector<uint8_t> bytes = ImageBytes(fixture);
    const uint64_t block = index[0] * 4096;
    const uint64_t entriesEnd = 0x18 + ondrevo::LoadU32LE(&bytes[block + 0x1C]);
    ASSERT_LT(entriesEnd, 4096u);
    for (uint64_t k = 1; k < 8; ++k) {
        SCOPED_TRACE("sector " + std::to_string(k) + " of the block");
        Twins twins;
        std::string skip;
        if (!SearchTwins(fixture, {block / kSector + k}, FileSystemKind::NTFS, SearchMethod::RecycleBin,
                         twins, skip))
            GTEST_SKIP() << skip;
        ASSERT_FALSE(twins.Sound.Items.empty());
        EXPECT_EQ(twins.Zeroed.Items, twins.Failing.Items) << twins.Zeroed.Log;
        if (k * kSector >= entriesEnd) {
            EXPECT_EQ(twins.Zeroed.Items, twins.Sound.Items) << twins.Zeroed.Log;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Reads, PartialStructuresTest, ::testing::Values(Through::ReadFilter, Through::Fuse),
                         [](const ::testing::TestParamInfo<Through>& info) {
                             return info.param == Through::Fuse ? "ThroughFuse" : "ThroughTheReadFilter";
                         });
