/*
 * Checks FAT reading at two levels: real fixture images are walked and compared with their
 * manifest and with The Sleuth Kit, then a tiny FAT16 image built in memory tests cluster chains,
 * loops, FAT copy fallback, unreadable sectors, return codes and folder parsing. FatWalker drives
 * CFatFolderReader over every folder, recursing through chains for present folders and through a
 * single cluster for deleted ones. CraftedFat writes the boot sector and both FAT copies and fills
 * each data cluster with its own number, so a copied byte shows which cluster it came from.
 * FolderBlock builds raw 32-byte folder entries for the parser. Each fixture owns a scratch folder
 * whose LogCapture lets tests count or match logged lines.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>

#include "disk/DiskTestSupport.h"
#include "disk/LogicalDisk.h"
#include "filesystems/FatChain.h"
#include "filesystems/FatFolderReader.h"
#include "platform/TextEncoding.h"
#include "support/FailingSectors.h"
#include "support/FixtureImages.h"
#include "support/Md5.h"

using namespace disktest;

namespace {

// Every test opens its image through this, as a source of kind LogicalDiskImage.
DiskSource VolumeImage(const fs::path& path)
{
    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = path.wstring();
    return source;
}

// Pairs a parsed entry with how it was reached, so the fixture test can tell entries under a
// deleted folder apart.
struct FoundEntry
{
    FatDirEntry entry;
    // Set for everything reached through a deleted folder's first cluster; such entries are not
    // checked for their Deleted flag, since the folder's own deletion need not be marked on them.
    bool inDeletedFolder = false;
};

// Every entry of a FAT volume by path ("/SUB/inner.txt"), deleted folders followed through their
// first cluster, present ones through their chain.
class FatWalker
{
public:
    // Holds a reference only: the disk must outlive the walker.
    explicit FatWalker(CLogicalDisk& disk) : m_disk(disk) {}

    // Results accumulate in m_found, so a second Walk returns the union of both walks. The FAT16
    // root is a fixed area of RootEntryCount 32-byte entries, read as a sector count that assumes
    // 512-byte sectors: 512 entries give 16384 bytes, or 32 sectors. The FAT32 root is a cluster
    // chain starting at RootLocation.
    std::map<std::string, FoundEntry> Walk()
    {
        std::vector<uint8_t> root;
        if (m_disk.FileSystem == FileSystemKind::FAT16) {
            // Widened to 64 bits before multiplying so a large entry count cannot wrap the buffer
            // size.
            root.resize(uint64_t(m_disk.RootEntryCount) * 32);
            EXPECT_EQ(m_disk.ReadSectors(m_disk.RootLocation, m_disk.RootEntryCount * 32 / 512, root.data()),
                      0);
        } else {
            root = Chain(m_disk.RootLocation);
        }
        // An empty prefix makes top-level paths come out as "/NAME".
        Read(root, FatFolderPlace::Root, "", false);
        return m_found;
    }

private:
    // Sizes the buffer from the chain length, then reads exactly that many bytes. A failed read
    // only fails the expectation; the buffer is still returned and parsed.
    std::vector<uint8_t> Chain(uint32_t first)
    {
        std::vector<uint8_t> bytes(GetFatChainSize(&m_disk, first, nullptr));
        EXPECT_EQ(ReadFatChain(&m_disk, first, static_cast<uint32_t>(bytes.size()), bytes.data(), nullptr),
                  0);
        return bytes;
    }

    // Parses one folder block, records every entry under its full path, then recurses into each
    // subfolder it lists.
    void Read(const std::vector<uint8_t>& bytes, FatFolderPlace place, const std::string& path,
              bool deletedFolder)
    {
        // The last argument switches the reader to FAT32, where the high word of the first cluster
        // is used.
        CFatFolderReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), place, &m_disk,
                                m_disk.FileSystem == FileSystemKind::FAT32);
        std::vector<FatDirEntry> entries;
        reader.ReadEntries(entries);
        for (const FatDirEntry& e : entries) {
            const std::string full = path + "/" + ondrevo::WideToUtf8(e.Name);
            // A later entry with the same path overwrites an earlier one in the map.
            m_found[full] = {e, deletedFolder};
            // Skips non-folders (attribute bit 0x10 clear) and folders whose first cluster is
            // below 2. Clusters 0 and 1 hold no data, and this also keeps a ".." entry pointing at
            // cluster 0 from recursing into the root.
            if ((e.Attributes & 0x10) == 0 || e.FirstCluster < 2)
                continue;
            // A deleted folder's chain is gone from the FAT, so only its first cluster is read.
            // Everything below it inherits the deleted mark. If that cluster cannot be read, the
            // folder is passed over silently.
            if (e.Deleted || deletedFolder) {
                // One cluster's worth of bytes, widened to 64 bits before multiplying.
                std::vector<uint8_t> cluster(uint64_t(m_disk.SectorsPerCluster) * m_disk.SectorSize);
                if (ReadFatClusters(&m_disk, e.FirstCluster, static_cast<uint32_t>(cluster.size()),
                                    cluster.data(), nullptr) == 0)
                    Read(cluster, FatFolderPlace::Subfolder, full, true);
            } else {
                // A present folder is followed through its whole FAT chain.
                Read(Chain(e.FirstCluster), FatFolderPlace::Subfolder, full, false);
            }
        }
    }

    CLogicalDisk& m_disk;
    // Sorted by path; FoundEntry values are copied out by Walk.
    std::map<std::string, FoundEntry> m_found;
};

// The parameter names the fixture image, "fat16" or "fat32". Each test gets a fresh scratch folder
// and a log capture opened with Overwrite.
class FatFixtureTest : public ::testing::TestWithParam<std::string>
{
protected:
    ScratchFolder m_folder;
    LogCapture m_log{m_folder, Overwrite};
};

// A name that fits 8.3 with each part in one case gets no long name from mtools: the case lives in
// the entry's lower-case flags.
bool IsPlainShortName(const std::string& name)
{
    // Takes the name before the first dot as the base and the rest as the extension. "readme.txt"
    // is plain. "Readme.txt" is not, because its base mixes cases. "a.b.c" is not, because '.' is
    // not allowed in the extension "b.c". A name with no dot has an empty extension, which passes
    // the check because all_of and none_of are true on an empty range. An empty base, as in ".x",
    // fails.
    const size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    const auto plain = [](const std::string& part) {
        const bool allowed = std::all_of(part.begin(), part.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        });
        const bool upper =
            std::none_of(part.begin(), part.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        const bool lower =
            std::none_of(part.begin(), part.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
        return allowed && (upper || lower);
    };
    return !base.empty() && base.size() <= 8 && extension.size() <= 3 && plain(base) && plain(extension);
}

// The path as the folders list it: a deleted plain 8.3 name with '_' in place of its lost first
// character.
std::string ListedPath(const std::string& path, const std::set<std::string>& deletedPaths)
{
    // Rebuilds the path one component at a time. `original` keeps the unaltered prefix for
    // deletedPaths lookups, while `listed` gets the altered parts. With "/SUB/del.txt" in
    // deletedPaths, the result is "/SUB/_el.txt". Long names are left whole, since their long-name
    // entries keep the first character.
    std::string listed, original;
    size_t start = 1;
    while (start <= path.size()) {
        // find returns npos for the last component; min clamps it to the path's end, and start
        // then passes size and ends the loop.
        const size_t end = std::min(path.find('/', start), path.size());
        std::string part = path.substr(start, end - start);
        original += "/" + part;
        if (IsPlainShortName(part) && deletedPaths.count(original) != 0)
            part[0] = '_';
        listed += "/" + part;
        start = end + 1;
    }
    return listed;
}

// For each file or folder row of the manifest, finds the walked entry under its listed path, then
// checks the folder bit or the size and MD5 of the data, read in whichever way the row's tags
// allow.
TEST_P(FatFixtureTest, FoldersListEveryEntryAndFilesReadBackAsTheManifestSays)
{
    const fs::path image = ondrevo::test::FixtureImage(GetParam());
    ASSERT_FALSE(image.empty());
    CLogicalDisk disk;
    ASSERT_EQ(disk.Open(VolumeImage(image)), 0);
    // The parameter decides which kind name Open must report.
    ASSERT_EQ(FileSystemKindName(disk.FileSystem), GetParam() == "fat16" ? std::string("FAT16") : "FAT32");
    const auto found = FatWalker(disk).Walk();

    const auto manifest = ondrevo::test::ReadManifest(GetParam());
    // Collected before the main loop so ListedPath can rename a deleted folder anywhere above a
    // row.
    std::set<std::string> deletedPaths;
    for (const auto& row : manifest)
        if (row.deleted)
            deletedPaths.insert(row.path);
    size_t checkedDeleted = 0;
    for (const auto& row : manifest) {
        // Other manifest kinds have no folder entry to look up and are passed over.
        if (row.kind != "file" && row.kind != "folder")
            continue;
        const std::string name = ListedPath(row.path, deletedPaths);
        SCOPED_TRACE(name);
        const auto at = found.find(name);
        ASSERT_NE(at, found.end());
        const FatDirEntry& e = at->second.entry;
        // Under a deleted folder the entry's own flag need not match the row, so it is not
        // compared.
        if (!at->second.inDeletedFolder) {
            EXPECT_EQ(e.Deleted, row.deleted);
        }
        if (row.kind == "folder") {
            EXPECT_NE(e.Attributes & 0x10, 0u);
            continue;
        }
        EXPECT_EQ(e.Size, row.size);
        // Zero-filled and sized by the manifest, so a short read leaves a visible mismatch in the
        // digest.
        std::vector<uint8_t> data(row.size);
        if (!row.deleted) {
            // Present files are read through their FAT chain.
            ASSERT_EQ(ReadFatChain(&disk, e.FirstCluster, e.Size, data.data(), nullptr), 0);
            EXPECT_EQ(ondrevo::test::Md5Hex(data.data(), data.size()), row.md5);
        } else if (row.HasTag("fat2-chain")) {
            // Cleared in the first FAT, still linked in the second.
            ASSERT_EQ(ReadFatChain(&disk, e.FirstCluster, e.Size, data.data(), nullptr), 0);
            EXPECT_EQ(ondrevo::test::Md5Hex(data.data(), data.size()), row.md5);
            ++checkedDeleted;
        } else if (!row.HasTag("overwritten") && !row.HasTag("fragmented") && e.FirstCluster >= 2) {
            ASSERT_EQ(ReadFatClusters(&disk, e.FirstCluster, e.Size, data.data(), nullptr), 0);
            EXPECT_EQ(ondrevo::test::Md5Hex(data.data(), data.size()), row.md5);
            ++checkedDeleted;
        }
    }
    // Guards against the fixture's deleted files all being skipped, which would pass without
    // testing deleted reads.
    EXPECT_GE(checkedDeleted, 4u);
}

// Reads every present regular file through its chain and compares the bytes with icat's output for
// the same inode. The test is skipped unless both tools are available.
TEST_P(FatFixtureTest, ChainReadsAgreeWithTheSleuthKit)
{
    if (!HaveTool("icat") || !HaveTool("fls"))
        GTEST_SKIP() << "The Sleuth Kit missing";
    const fs::path image = ondrevo::test::FixtureImage(GetParam());
    ASSERT_FALSE(image.empty());
    CLogicalDisk disk;
    ASSERT_EQ(disk.Open(VolumeImage(image)), 0);
    const auto found = FatWalker(disk).Walk();
    // fls -r -p lists "r/r 4613:	FRAG.BIN"; take the inode of each present file and compare.
    std::istringstream lines(RunCommand("fls -r -p -u '" + image.string() + "' 2>/dev/null"));
    std::string line;
    size_t compared = 0;
    while (std::getline(lines, line)) {
        // Lines lacking the "r/r " prefix, a colon or a tab are not regular files with a name and
        // are passed over.
        const size_t colon = line.find(':');
        const size_t tab = line.find('\t');
        if (line.rfind("r/r ", 0) != 0 || colon == std::string::npos || tab == std::string::npos)
            continue;
        // The inode is the text between the four-character prefix and the colon. fls gives the
        // path without a leading slash, so one is added before looking it up in the walk.
        const std::string inode = line.substr(4, colon - 4);
        const auto at = found.find("/" + line.substr(tab + 1));
        // Deleted files and names the walker did not produce are not compared.
        if (at == found.end() || at->second.entry.Deleted)
            continue;
        // Compared as text so a mismatch prints both contents.
        const std::string expected = RunCommand("icat '" + image.string() + "' " + inode + " 2>/dev/null");
        std::vector<uint8_t> data(at->second.entry.Size);
        ASSERT_EQ(
            ReadFatChain(&disk, at->second.entry.FirstCluster, at->second.entry.Size, data.data(), nullptr),
            0);
        EXPECT_EQ(std::string(data.begin(), data.end()), expected) << at->first;
        ++compared;
    }
    // Makes sure fls output was actually parsed, instead of a zero-count loop passing.
    EXPECT_GE(compared, 10u);
}

// Runs both fixture tests once per image.
INSTANTIATE_TEST_SUITE_P(Fixtures, FatFixtureTest, ::testing::Values("fat16", "fat32"));

// A small FAT16 volume: 1 sector per cluster, FATs at sectors 1 and 2 (one sector each, 256
// entries), root folder at sector 3, cluster 2 at sector 4, 64 sectors in all.
class CraftedFat
{
public:
    // The boot sector sits at sector 0 of a 64-sector image. FAT entries 0 and 1 are filled with
    // the reserved values 0xFFF8 and 0xFFFF. Clusters 2 to 59 are each filled with their own
    // number, starting at sector 4, so cluster 6 is sector 8 and holds the byte 6. Clusters 60 and
    // 61 stay zero, and cluster 62 onward lies past the image's end.
    explicit CraftedFat(const ScratchFolder& folder, uint8_t fatCount = 2) : m_folder(folder)
    {
        FatBootFields f;
        f.SectorsPerCluster = 1;
        f.ReservedSectors = 1;
        f.FatCount = fatCount;
        f.RootEntries = 16;
        f.TotalSectors32 = 64;
        f.FatSize = 1;
        m_image = ImageWith(64, {{0, FatBootSector(f)}});
        SetLink(0, 0xFFF8);
        SetLink(1, 0xFFFF);
        for (uint32_t c = 2; c < 60; ++c)
            std::fill_n(m_image.begin() + (4 + c - 2) * 512, 512, static_cast<uint8_t>(c));
    }
    // Copy 1 of the FAT starts at byte 512 and copy 2 at byte 1024, with two bytes per entry, so
    // cluster 20's link sits at bytes 552 and 1064. Passing false leaves copy 2 unchanged.
    void SetLink(uint32_t cluster, uint16_t value, bool secondCopy = true)
    {
        ondrevo::StoreU16LE(&m_image[512 + cluster * 2], value);
        if (secondCopy)
            ondrevo::StoreU16LE(&m_image[1024 + cluster * 2], value);
    }
    // Zeroes a link in copy 1 only, leaving a chain that exists in copy 2 alone.
    void ClearFirstCopy(uint32_t cluster) { ondrevo::StoreU16LE(&m_image[512 + cluster * 2], 0); }
    // Writes the current image to the same file name each time, replacing any earlier one, and
    // returns its path.
    fs::path Write()
    {
        WriteFileBytes(m_folder / "crafted.img", m_image);
        return m_folder / "crafted.img";
    }

private:
    // Held by reference: the scratch folder must outlive this object.
    const ScratchFolder& m_folder;
    std::vector<uint8_t> m_image;
};

class FatCraftedTest : public ::testing::Test
{
protected:
    ScratchFolder m_folder;
    // The log is what the loop and FAT-failure tests inspect.
    LogCapture m_log{m_folder, Overwrite};
};

TEST_F(FatCraftedTest, ChainWalksEndOnLoopsMarksAndClearedLinks)
{
    CraftedFat fat(m_folder);
    fat.SetLink(2, 3);
    fat.SetLink(3, 4);
    fat.SetLink(4, 2);  // loops back
    fat.SetLink(10, 1); // a link to cluster 1, which holds no data
    fat.SetLink(20, 21);
    fat.ClearFirstCopy(20); // still linked in the second copy
    fat.SetLink(21, 0xFFFF);
    fat.SetLink(30, 31, false); // 31 is free: the chain ends there
    CLogicalDisk disk;
    ASSERT_EQ(disk.Open(VolumeImage(fat.Write())), 0);
    // One 512-byte FAT sector holds 256 two-byte entries, so the cluster count follows the FAT
    // size rather than the 58 clusters that have data.
    ASSERT_EQ(disk.ClusterCount, 256u);

    EXPECT_EQ(disk.GetNextCluster(20), 21u);
    EXPECT_EQ(disk.GetNextCluster(21), 0u); // 0xFFFF lies past the 256 entries
    EXPECT_EQ(disk.GetNextCluster(256), 0u);
    EXPECT_EQ(disk.ReadFAT(), 1);

    // The chain ends where it comes back to cluster 2: each of its clusters is read once.
    EXPECT_EQ(GetFatChainSize(&disk, 2, nullptr), 3u * 512);
    // 0xEE is a byte no cluster holds, since clusters carry 2 to 59, so bytes left unwritten stand
    // out.
    std::vector<uint8_t> data(4 * 512, 0xEE);
    // Four clusters are asked for, but the chain yields 2, 3 and 4 and then meets 2 again. The
    // call still returns 0.
    EXPECT_EQ(ReadFatChain(&disk, 2, 4 * 512, data.data(), nullptr), 0);
    EXPECT_EQ(data[0], 2);
    EXPECT_EQ(data[2 * 512], 4);
    EXPECT_EQ(data[3 * 512], 0xEE); // cluster 2 is not read again: the output is short

    // Cluster 20 is cleared in copy 1, but copy 2 still links it to 21, which ends the chain: two
    // clusters.
    EXPECT_EQ(GetFatChainSize(&disk, 20, nullptr), 2u * 512);
    // Cluster 30 links to 31 in copy 1 only. Cluster 31 is counted, and its free entry ends the
    // chain: two clusters.
    EXPECT_EQ(GetFatChainSize(&disk, 30, nullptr), 2u * 512);
    std::vector<uint8_t> shortChain(8 * 512, 0xEE);
    EXPECT_EQ(ReadFatChain(&disk, 20, 8 * 512, shortChain.data(), nullptr), 0);
    EXPECT_EQ(shortChain[512], 21);
    EXPECT_EQ(shortChain[2 * 512], 0xEE); // the chain ended: output short

    std::vector<uint8_t> viaOne(2 * 512);
    // The chain is 10, then 1. A request for exactly two clusters gives -2, while one ending 100
    // bytes into the second cluster gives -3.
    EXPECT_EQ(ReadFatChain(&disk, 10, 2 * 512, viaOne.data(), nullptr), -2); // cluster 1 reads nothing
    EXPECT_EQ(ReadFatChain(&disk, 10, 512 + 100, viaOne.data(), nullptr), -3);

    // A nonzero cancel flag makes the size query return 0.
    const std::atomic<int32_t> cancelled{1};
    EXPECT_EQ(GetFatChainSize(&disk, 2, &cancelled), 0u);
}

// Chains of every shape that comes back on itself: the walk counts each cluster once and ends at the
// first one met again, logging the loop once, and only when the loop cuts the clusters asked for.
TEST_F(FatCraftedTest, ChainsEndAtTheFirstClusterTheyComeBackTo)
{
    CraftedFat fat(m_folder);
    // Links each cluster from `from` to the next up to `to`, then links `to` to `last`. For
    // example, link(20, 22, 21) gives 20 -> 21 -> 22 -> 21.
    const auto link = [&](uint32_t from, uint32_t to, uint32_t last) {
        for (uint32_t c = from; c < to; ++c)
            fat.SetLink(c, static_cast<uint16_t>(c + 1));
        fat.SetLink(to, static_cast<uint16_t>(last));
    };
    link(5, 5, 5);        // a cluster that links to itself
    link(10, 11, 10);     // R -> S -> R
    link(20, 22, 21);     // A -> B -> C -> B
    link(30, 45, 40);     // 10 clusters, then a loop of 6
    link(50, 52, 0xFFFF); // no loop
    link(100, 199, 100);  // one loop of 100
    link(200, 249, 248);  // 48 clusters, then a loop of 2
    CLogicalDisk disk;
    ASSERT_EQ(disk.Open(VolumeImage(fat.Write())), 0);

    struct Case
    {
        // The first cluster of the walk.
        uint32_t first;
        // The largest cluster count asked of the walk.
        uint64_t limit;
        // How many clusters the walk should count before it stops.
        uint64_t clusters;
        // Whether the walk should write one "comes back" line to the log.
        bool logged;
    };
    // From 150 the chain runs 150..199, wraps to 100 and reaches 149 before meeting 150 again: 100
    // clusters. From 200 it runs 200..249, then 249 links back to 248: 50 clusters. From 40 only
    // the loop itself is walked: 40..45, which is 6 clusters.
    const Case cases[] = {
        {5, 256, 1, true},
        {10, 256, 2, true},
        {20, 256, 3, true},
        {21, 256, 2, true},
        {30, 256, 16, true},
        {40, 256, 6, true},
        {50, 256, 3, false},
        {100, 256, 100, true},
        {150, 256, 100, true},
        {200, 256, 50, true},
        // Asked for no more than the chain holds before it comes back: nothing is cut.
        {20, 3, 3, false},
        {20, 2, 2, false},
        {30, 16, 16, false},
        {100, 99, 99, false},
        {50, 2, 2, false},
        {200, 1, 1, false},
        // Past the volume, or nothing asked for.
        {0, 256, 0, false},
        {256, 256, 0, false},
        {5, 0, 0, false},
    };
    const std::string line = "comes back to cluster";
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.first) + ", limit " + std::to_string(c.limit));
        // The count is taken before each case so that only that case's logging is measured.
        const size_t before = m_log.Count(line);
        EXPECT_EQ(CountFatChainClusters(&disk, c.first, c.limit, nullptr), c.clusters);
        EXPECT_EQ(m_log.Count(line), before + (c.logged ? 1 : 0));
    }
    // Traces the case from 20: 20, 21 and 22 are counted, then 22 links back to 21.
    EXPECT_TRUE(
        m_log.Contains("The cluster chain from cluster 20 comes back to cluster 21 after 3 clusters"));
    EXPECT_EQ(GetFatChainSize(&disk, 30, nullptr), 16u * 512);

    // A copy ends at the loop too, with the clusters before it in order.
    std::vector<uint8_t> data(20 * 512, 0xEE);
    // Twenty clusters are asked for, but only the 16 before the loop (30 to 45) are copied, each
    // still carrying its own number.
    EXPECT_EQ(ReadFatChain(&disk, 30, 20 * 512, data.data(), nullptr), 0);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(data[i * 512], 30 + i);
    EXPECT_EQ(data[16 * 512], 0xEE);
}

// With one FAT, copy 1 is the only source of links, so a cleared link gives 0 and no second copy
// is kept.
TEST_F(FatCraftedTest, ASingleFatHasNoSecondCopyToFallBackOn)
{
    CraftedFat fat(m_folder, 1);
    fat.SetLink(20, 21);
    fat.ClearFirstCopy(20);
    CLogicalDisk disk;
    ASSERT_EQ(disk.Open(VolumeImage(fat.Write())), 0);
    // Sector 2 (where a second copy would be) is the root folder here.
    EXPECT_EQ(disk.GetNextCluster(20), 0u);
    EXPECT_TRUE(disk.FatCopy2.empty());
}

// The image is cut down after Open, so later FAT reads meet missing sectors. The outer block ends
// the disk before the closed-disk checks.
TEST_F(FatCraftedTest, FatReadFailuresAreLoggedAndTriedAgain)
{
    CraftedFat fat(m_folder);
    const fs::path image = fat.Write();
    {
        CLogicalDisk disk;
        ASSERT_EQ(disk.Open(VolumeImage(image)), 0);
        // Leaves sectors 0 and 1, so the FAT read finds copy 2 at sector 2 missing.
        fs::resize_file(image, 2 * 512); // the second copy is gone
        EXPECT_EQ(disk.ReadFAT(), 82);
        EXPECT_TRUE(m_log.Contains(
            "CLogicalDisk::ReadFAT: could not read second copy of FAT. StartSector = 2, SectorQuantity = 1"));
        fs::resize_file(image, 1 * 512);
        // GetNextCluster on a disk without a loaded FAT tries ReadFAT again, which now fails on
        // copy 1 as well.
        EXPECT_EQ(disk.GetNextCluster(5), 0u);
        EXPECT_TRUE(m_log.Contains(
            "CLogicalDisk::ReadFAT: could not read first copy of FAT. StartSector = 1, SectorQuantity = 1"));
        EXPECT_FALSE(disk.FatLoaded);
    }
    // A disk that was never opened has no FAT to read: ReadFAT reports failure and every link is
    // 0.
    CLogicalDisk closed;
    EXPECT_NE(closed.ReadFAT(), 0);
    EXPECT_EQ(closed.GetNextCluster(5), 0u);
}

// A FAT copy with unreadable sectors is kept; the other copy stands in for what it lost.
TEST_F(FatCraftedTest, AFatWithUnreadableSectorsIsKeptAndMendedFromTheOtherCopy)
{
    // Copy 1 is sector 1 and copy 2 is sector 2. linkOf2 and linkOf20 trace which copy supplies
    // each entry. Losing copy 1 lets copy 2 give both 3 and 21. Losing copy 2 leaves copy 1, where
    // 20 was cleared, so linkOf20 is 0. Losing every copy gives 0 for both.
    struct Case
    {
        const char* what;
        uint8_t fatCount;
        std::vector<uint64_t> badSectors; // copy 1 is sector 1, copy 2 sector 2
        uint32_t linkOf2;                 // what GetNextCluster(2) gives
        uint32_t linkOf20;                // cleared in copy 1, linked in copy 2
        const char* logged;
    };
    const Case cases[] = {
        {"copy 1 lost",
         2,
         {1},
         3,
         21,
         "1 sectors of FAT copy 1 and 0 of copy 2 could not be read; the other copy stands in for 1, and 0 "
         "are "
         "lost in every copy"},
        {"copy 2 lost",
         2,
         {2},
         3,
         0,
         "0 sectors of FAT copy 1 and 1 of copy 2 could not be read; the other copy stands in for 1, and 0 "
         "are "
         "lost in every copy"},
        {"both lost",
         2,
         {1, 2},
         0,
         0,
         "1 sectors of FAT copy 1 and 1 of copy 2 could not be read; the other copy stands in for 0, and 1 "
         "are "
         "lost in every copy"},
        {"the only copy lost",
         1,
         {1},
         0,
         0,
         "1 sectors of FAT copy 1 and 0 of copy 2 could not be read; the other copy stands in for 0, and 1 "
         "are "
         "lost in every copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CraftedFat fat(m_folder, c.fatCount);
        fat.SetLink(2, 3);
        fat.SetLink(3, 0xFFFF);
        fat.SetLink(20, 21);
        fat.ClearFirstCopy(20);
        const fs::path image = fat.Write();
        // Each bad sector becomes a half-open byte range, for example sector 1 as [512, 1024).
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
        for (uint64_t sector : c.badSectors)
            ranges.emplace_back(sector * 512, (sector + 1) * 512);
        ondrevo::test::CFailingSectors failing(image, ranges);
        CLogicalDisk disk;
        ASSERT_EQ(disk.Open(VolumeImage(image)), 0);
        // ReadFAT still succeeds, keeping the damaged copy.
        EXPECT_EQ(disk.ReadFAT(), 0);
        EXPECT_EQ(disk.GetNextCluster(2), c.linkOf2);
        EXPECT_EQ(disk.GetNextCluster(20), c.linkOf20);
        EXPECT_TRUE(m_log.Contains(c.logged));
    }
}

// A cluster with an unreadable sector leaves zeros for that sector only, and the copy goes on to the
// end of the file; the unreadable bytes of the volume are told, cut to the size copied.
TEST_F(FatCraftedTest, AnUnreadableSectorLeavesZerosAndTheCopyGoesOn)
{
    CraftedFat fat(m_folder);
    fat.SetLink(20, 22); // a live file: 20 -> 22 -> 23
    fat.SetLink(22, 23);
    fat.SetLink(23, 0xFFFF);
    const fs::path image = fat.Write();
    // Maps a cluster to its sector: cluster 6 is sector 8 and cluster 22 is sector 24.
    const auto sectorOf = [](uint64_t cluster) { return 4 + cluster - 2; };
    ondrevo::test::CFailingSectors failing(
        image, {{sectorOf(6) * 512, sectorOf(7) * 512}, {sectorOf(22) * 512, sectorOf(23) * 512}});
    CLogicalDisk disk;
    ASSERT_EQ(disk.Open(VolumeImage(image)), 0);
    // Expected bytes: 512 copies of each listed cluster number, cut or padded with zeros to
    // `size`. Passing 0 marks the unreadable cluster.
    const auto filled = [](std::initializer_list<int> clusters, size_t size) {
        std::vector<uint8_t> bytes;
        for (int c : clusters)
            bytes.insert(bytes.end(), 512, static_cast<uint8_t>(c));
        bytes.resize(size);
        return bytes;
    };
    // Opened once and reused by every write case.
    const int output = ::open((m_folder / "out.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(output, 0);
    struct Case
    {
        const char* what;
        std::function<int(uint8_t*, std::vector<UnreadableRun>*)> copy;
        size_t size;
        std::vector<uint8_t> expected;
        UnreadableRun lost;
    };
    // Empties and rewinds the shared output before each write, then copies the file's bytes into
    // the case buffer, so write cases are checked the same way as read cases.
    const auto written = [&](const std::function<int()>& write, uint8_t* into) {
        ::ftruncate(output, 0);
        ::lseek(output, 0, SEEK_SET);
        const int rc = write();
        const auto bytes = ReadFileBytes(m_folder / "out.bin");
        std::copy(bytes.begin(), bytes.end(), into);
        return rc;
    };
    // The deleted cases read 2000 bytes as consecutive clusters from 5: clusters 5, 6 and 7 whole
    // and 464 bytes of 8, with 6 unreadable. The partial case takes 700 bytes, which is cluster 5
    // whole and 188 bytes of 6, so the lost run is cut to 188 bytes. The live cases follow 20 ->
    // 22 -> 23 for 1500 bytes: 512, 512 (cluster 22, unreadable) and 476.
    const Case cases[] = {
        {"deleted, read",
         [&](uint8_t* to, auto* runs) { return ReadFatClusters(&disk, 5, 2000, to, nullptr, runs); },
         2000,
         filled({5, 0, 7, 8}, 2000),
         {sectorOf(6) * 512, sectorOf(7) * 512, EIO}},
        {"deleted, written",
         [&](uint8_t* to, auto* runs) {
             return written([&] { return WriteFatClusters(&disk, 5, 2000, output, nullptr, runs); }, to);
         },
         2000,
         filled({5, 0, 7, 8}, 2000),
         {sectorOf(6) * 512, sectorOf(7) * 512, EIO}},
        {"deleted, the last cluster partly",
         [&](uint8_t* to, auto* runs) { return ReadFatClusters(&disk, 5, 700, to, nullptr, runs); },
         700,
         filled({5, 0}, 700),
         {sectorOf(6) * 512, sectorOf(6) * 512 + 188, EIO}},
        {"live, read",
         [&](uint8_t* to, auto* runs) { return ReadFatChain(&disk, 20, 1500, to, nullptr, runs); },
         1500,
         filled({20, 0, 23}, 1500),
         {sectorOf(22) * 512, sectorOf(23) * 512, EIO}},
        {"live, written",
         [&](uint8_t* to, auto* runs) {
             return written([&] { return WriteFatChain(&disk, 20, 1500, output, nullptr, runs); }, to);
         },
         1500,
         filled({20, 0, 23}, 1500),
         {sectorOf(22) * 512, sectorOf(23) * 512, EIO}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> data(c.size, 0xEE);
        std::vector<UnreadableRun> runs;
        // Each copy finishes but returns kFatSectorsUnreadable, with the buffer's other bytes
        // still in place, and reports exactly one run with its error code.
        EXPECT_EQ(c.copy(data.data(), &runs), kFatSectorsUnreadable);
        EXPECT_EQ(data, c.expected);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].Start, c.lost.Start);
        EXPECT_EQ(runs[0].End, c.lost.End);
        EXPECT_EQ(runs[0].Error, c.lost.Error);
    }
    ::close(output);
}

TEST_F(FatCraftedTest, DataFunctionsReturnTheirCodes)
{
    CraftedFat fat(m_folder);
    CLogicalDisk disk;
    ASSERT_EQ(disk.Open(VolumeImage(fat.Write())), 0);
    // Starts at 0xEE so the read checks below can see where the copy stopped.
    std::vector<uint8_t> buffer(4096, 0xEE);
    const int output = ::open((m_folder / "out.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(output, 0);
    // Opened read-only on the same file, to make write calls fail at the output.
    const int readOnly = ::open((m_folder / "out.bin").c_str(), O_RDONLY | O_CLOEXEC);

    struct Case
    {
        const char* what;
        std::function<int()> call;
        int code;
    };
    // The volume has 64 sectors, so clusters 62 and on lie past its end although the FAT counts 256.
    const Case cases[] = {
        {"read: no disk", [&] { return ReadFatClusters(nullptr, 5, 10, buffer.data(), nullptr); }, -1},
        {"read: first cluster 0", [&] { return ReadFatClusters(&disk, 0, 10, buffer.data(), nullptr); }, -2},
        {"read: past the count", [&] { return ReadFatClusters(&disk, 256, 10, buffer.data(), nullptr); }, -3},
        {"read: size 0", [&] { return ReadFatClusters(&disk, 5, 0, buffer.data(), nullptr); }, 0},
        {"read: done", [&] { return ReadFatClusters(&disk, 5, 1000, buffer.data(), nullptr); }, 0},
        {"read: a middle cluster fails",
         [&] { return ReadFatClusters(&disk, 62, 1024, buffer.data(), nullptr); }, -5},
        {"read: the last cluster fails",
         [&] { return ReadFatClusters(&disk, 61, 1024, buffer.data(), nullptr); }, -4},
        {"write: no disk", [&] { return WriteFatClusters(nullptr, 5, 10, output, nullptr); }, -1},
        {"write: first cluster 0", [&] { return WriteFatClusters(&disk, 0, 10, output, nullptr); }, 4},
        {"write: past the count", [&] { return WriteFatClusters(&disk, 300, 10, output, nullptr); }, -3},
        {"write: a middle cluster fails", [&] { return WriteFatClusters(&disk, 62, 1024, output, nullptr); },
         -5},
        {"write: the last cluster fails", [&] { return WriteFatClusters(&disk, 61, 1024, output, nullptr); },
         -4},
        {"write: the output refuses", [&] { return WriteFatClusters(&disk, 5, 1024, readOnly, nullptr); },
         kFatOutputWriteFailed},
        {"chain: no disk", [&] { return ReadFatChain(nullptr, 5, 10, buffer.data(), nullptr); }, -1},
        {"chain write: the output refuses", [&] { return WriteFatChain(&disk, 5, 10, readOnly, nullptr); },
         kFatOutputWriteFailed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.code) << c.what;
    // 1000 bytes from cluster 5 end 488 bytes into cluster 6, so byte 999 holds 6 and byte 1000 is
    // untouched.
    ASSERT_EQ(ReadFatClusters(&disk, 5, 1000, buffer.data(), nullptr), 0);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(buffer[999], 6);
    EXPECT_EQ(buffer[1000], 0xEE);

    // A good write: three clusters from 7, the last one partial.
    ::ftruncate(output, 0);
    ::lseek(output, 0, SEEK_SET);
    // Cluster 7 has no FAT link here, yet clusters 8 and 9 are copied, so this write takes
    // consecutive clusters. Its 1100 bytes are clusters 7 and 8 whole plus 76 bytes of 9.
    ASSERT_EQ(WriteFatClusters(&disk, 7, 1100, output, nullptr), 0);
    const auto written = ReadFileBytes(m_folder / "out.bin");
    ASSERT_EQ(written.size(), 1100u);
    EXPECT_EQ(written[0], 7);
    EXPECT_EQ(written[1099], 9);
    ::close(output);
    ::close(readOnly);
}

// Folder blocks of 32-byte entries.
struct FolderBlock
{
    // Raw folder bytes, built up in 32-byte entries by the chained calls.
    std::vector<uint8_t> bytes;

    // Writes the 11-byte name, the attribute, fixed times and dates that the field checks compare
    // against, the cluster split into a high word at byte 20 and a low word at byte 26, and the
    // size at byte 28. Byte 12, the case flags, stays 0 unless PatchLast sets it.
    FolderBlock& Short(const char* name11, uint8_t attributes, uint32_t cluster, uint32_t size)
    {
        std::vector<uint8_t> e(32, 0);
        std::memcpy(e.data(), name11, 11);
        e[11] = attributes;
        ondrevo::StoreU16LE(&e[14], 0x6000);
        ondrevo::StoreU16LE(&e[16], 0x5A21);
        ondrevo::StoreU16LE(&e[18], 0x5A22);
        ondrevo::StoreU16LE(&e[20], static_cast<uint16_t>(cluster >> 16));
        ondrevo::StoreU16LE(&e[22], 0x7000);
        ondrevo::StoreU16LE(&e[24], 0x5A23);
        ondrevo::StoreU16LE(&e[26], static_cast<uint16_t>(cluster));
        ondrevo::StoreU32LE(&e[28], size);
        bytes.insert(bytes.end(), e.begin(), e.end());
        return *this;
    }
    // One long-name part of 13 characters (shorter text is ended by 0 and padded with 0xFFFF).
    FolderBlock& Long(uint8_t sequence, const std::u16string& text)
    {
        // The byte offsets of the 13 UTF-16 units inside a long-name entry. The checksum byte is
        // left 0.
        static const unsigned offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        std::vector<uint8_t> e(32, 0);
        e[0] = sequence;
        e[11] = 0x0F;
        for (unsigned i = 0; i < 13; ++i) {
            // "lost" fills units 0 to 3, a 0 goes in unit 4, and 0xFFFF fills units 5 to 12. A
            // 13-unit text has no terminator, and units past 13 are dropped.
            const uint16_t unit = i < text.size() ? text[i] : i == text.size() ? 0 : 0xFFFF;
            ondrevo::StoreU16LE(&e[offsets[i]], unit);
        }
        bytes.insert(bytes.end(), e.begin(), e.end());
        return *this;
    }
    // Sets one byte of the entry `back` entries before the last (0 = the last).
    FolderBlock& PatchLast(int back, size_t offset, uint8_t value)
    {
        // back 0 is the last entry. With three entries, back 2 is the first, so PatchLast(2, 11,
        // 0) clears that entry's attribute byte.
        bytes[bytes.size() - 32 * static_cast<size_t>(1 + back) + offset] = value;
        return *this;
    }
    // Appends "." pointing at cluster 9 and ".." pointing at cluster 0, the pair a subfolder must
    // begin with to be read.
    FolderBlock& Dots() { return Short(".          ", 0x10, 9, 0).Short("..         ", 0x10, 0, 0); }
};

TEST_F(FatCraftedTest, FolderEntriesComeBackWithTheirNames)
{
    CraftedFat fat(m_folder);
    CLogicalDisk disk;
    ASSERT_EQ(disk.Open(VolumeImage(fat.Write())), 0);
    const FatFolderPlace root = FatFolderPlace::Root;
    const FatFolderPlace subfolder = FatFolderPlace::Subfolder;

    struct Case
    {
        const char* what;
        FolderBlock block;
        FatFolderPlace place;
        bool fat32;
        int result;
        std::vector<std::wstring> names;
    };
    // 25 parts of 13 characters, 325 in all, numbered from 25 down, with the first flagged 0x40 as
    // the last part. That is more than any name holds, so only the name's length is bounded below.
    FolderBlock many;
    for (int part = 25; part >= 1; --part)
        many.Long(static_cast<uint8_t>(part | (part == 25 ? 0x40 : 0)), u"abcdefghijklm");
    many.Short("MANY    TXT", 0x20, 5, 1);
    const Case cases[] = {
        {"deleted 8.3 name",
         FolderBlock().Short("\xE5ILE    TXT", 0x20, 5, 10),
         root,
         false,
         1,
         {L"_ILE.TXT"}},
        {"no extension", FolderBlock().Short("README     ", 0x20, 5, 10), root, false, 1, {L"README"}},
        {"long name in three parts",
         FolderBlock()
             .Long(0x43, u"testing.txt")
             .Long(0x02, u"ile name for ")
             .Long(0x01, u"A very long f")
             .Short("AVERYL~1TXT", 0x20, 5, 10),
         root,
         false,
         1,
         {L"A very long file name for testing.txt"}},
        {"deleted long name",
         FolderBlock()
             .Long(0xE5, u"\u00dcn\u00efc\u00f8d\u00e9 \u2013 x")
             .Short("\xE5NICOD~1TXT", 0x20, 5, 10),
         root,
         false,
         1,
         {L"\u00dcn\u00efc\u00f8d\u00e9 \u2013 x"}},
        {"volume label drops a pending long name",
         FolderBlock().Long(0x41, u"lost").Short("LABEL      ", 0x08, 0, 0).Short("KEPT    TXT", 0x20, 5, 1),
         root,
         false,
         1,
         {L"KEPT.TXT"}},
        {"more long-name parts than any name", many, root, false, 1, {}},
        {"an entry with a control byte in its name is passed over",
         FolderBlock()
             .Short("ONE     TXT", 0x20, 5, 1)
             .Short("\x01WO     TXT", 0x20, 5, 1)
             .Short("TWO\x20\x10   TXT", 0x20, 5, 1)
             .Short("THREE   TXT", 0x20, 5, 1),
         root,
         false,
         2,
         {L"ONE.TXT", L"THREE.TXT"}},
        {"a long-name part that lost its attribute is passed over with the name it began",
         FolderBlock()
             .Long(0xE5, u"Report2.dat")
             .Short("\xE5"
                    "EPORT2 DAT",
                    0x20, 5, 1)
             .Short("REPORT3 DAT", 0x20, 5, 1)
             .PatchLast(2, 11, 0x00),
         root,
         false,
         2,
         {L"_EPORT2.DAT", L"REPORT3.DAT"}},
        {"a long-name part with a cluster drops the pending name",
         FolderBlock().Long(0x41, u"lost").PatchLast(0, 26, 7).Short("KEPT    TXT", 0x20, 5, 1),
         root,
         false,
         1,
         {L"KEPT.TXT"}},
        {"reserved attribute and case bits, forbidden characters",
         FolderBlock()
             .Short("BAD     TXT", 0x60, 5, 1)
             .Short("BAD     TXT", 0x20, 5, 1)
             .PatchLast(0, 12, 0x01)
             .Short("BA*D    TXT", 0x20, 5, 1)
             .Short(" SPACE  TXT", 0x20, 5, 1)
             .Short("GOOD    TXT", 0x20, 5, 1),
         root,
         false,
         1,
         {L"GOOD.TXT"}},
        {"the second byte of a double-byte character may be any",
         FolderBlock()
             .Short("\x83"
                    "\x5C"
                    "ABC   TXT",
                    0x20, 5, 1)
             .Short("A"
                    "\x5C"
                    "BC    TXT",
                    0x20, 5, 1),
         root,
         false,
         1,
         {L"\u00e2\\ABC.TXT"}},
        {"0x05 stands for a first character 0xE5",
         FolderBlock()
             .Short("\x05"
                    "1      DAT",
                    0x20, 5, 1)
             .Short("\x05"
                    "DIR       ",
                    0x10, 6, 0),
         root,
         false,
         2,
         {L"\u03c31.DAT", L"\u03c3DIR"}},
        {"short names in the OEM code page, case flags honoured",
         FolderBlock()
             .Short("README  TXT", 0x20, 5, 1)
             .PatchLast(0, 12, 0x18)
             .Short("UPPER   TXT", 0x20, 5, 1)
             .PatchLast(0, 12, 0x08)
             .Short("\xE5OWER   BIN", 0x20, 5, 1)
             .PatchLast(0, 12, 0x18)
             .Short("\x8E\x99\x9A     \x80\x90 ", 0x20, 5, 1)
             .PatchLast(0, 12, 0x08),
         root,
         false,
         4,
         {L"readme.txt", L"upper.TXT", L"_ower.bin", L"\u00e4\u00f6\u00fc.\u00c7\u00c9"}},
        {"end mark",
         FolderBlock()
             .Short("ONE     TXT", 0x20, 5, 1)
             .Short("\0          ", 0, 0, 0)
             .Short("TWO     TXT", 0x20, 5, 1),
         root,
         false,
         1,
         {L"ONE.TXT"}},
        {"folder with a size and a cluster past the count are skipped",
         FolderBlock()
             .Short("DIR        ", 0x10, 5, 100)
             .Short("FAR     TXT", 0x20, 300, 1)
             .Short("OK      TXT", 0x20, 5, 1),
         root,
         false,
         1,
         {L"OK.TXT"}},
        {"subfolder with dot entries",
         FolderBlock().Dots().Short("IN      TXT", 0x20, 5, 1),
         subfolder,
         false,
         1,
         {L"IN.TXT"}},
        {"subfolder without dot entries",
         FolderBlock().Short("IN      TXT", 0x20, 5, 1),
         subfolder,
         false,
         0,
         {}},
        {"dot entry inside ends the folder",
         FolderBlock().Short("A       TXT", 0x20, 5, 1).Dots(),
         root,
         false,
         1,
         {L"A.TXT"}},
    };
    // In every case the count returned by ReadEntries equals the number of names expected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<FatDirEntry> entries;
        CFatFolderReader reader(c.block.bytes.data(), static_cast<uint32_t>(c.block.bytes.size()), c.place,
                                &disk, c.fat32);
        EXPECT_EQ(reader.ReadEntries(entries), c.result);
        std::vector<std::wstring> names;
        for (const auto& e : entries)
            names.push_back(e.Name);
        // The over-long name is cut by the reader, so its length is checked against a range rather
        // than exact text.
        if (std::string(c.what) == "more long-name parts than any name") {
            ASSERT_EQ(names.size(), 1u);
            EXPECT_LE(names[0].size(), 260u);
            EXPECT_GE(names[0].size(), 255u);
        } else {
            EXPECT_EQ(names, c.names);
        }
    }

    // Fields as stored, the FAT32 high word of the cluster, and a deleted flag.
    FolderBlock block;
    // The cluster has high word 3 and low word 5, and the 0xE5 first byte marks the entry deleted.
    block.Short("\xE5IG     BIN", 0x20, 0x00030005, 123456);
    std::vector<FatDirEntry> entries;
    CFatFolderReader fat32(block.bytes.data(), 32, root, &disk, true);
    // Raised after the reader is built, which still takes effect because the reader holds the disk
    // by pointer. Otherwise 0x30005 would exceed the crafted 256 clusters and the entry would be
    // skipped, like "FAR TXT" above.
    disk.ClusterCount = 0x100000;
    ASSERT_EQ(fat32.ReadEntries(entries), 1);
    EXPECT_EQ(entries[0].FirstCluster, 0x00030005u);
    EXPECT_TRUE(entries[0].Deleted);
    EXPECT_EQ(entries[0].Size, 123456u);
    EXPECT_EQ(entries[0].CreationTime, 0x6000);
    EXPECT_EQ(entries[0].CreationDate, 0x5A21);
    EXPECT_EQ(entries[0].LastAccessDate, 0x5A22);
    EXPECT_EQ(entries[0].WriteTime, 0x7000);
    EXPECT_EQ(entries[0].WriteDate, 0x5A23);
    EXPECT_EQ(entries[0].Attributes, 0x20u);
    // The FAT16 reader ignores the high word and reports cluster 5.
    CFatFolderReader fat16(block.bytes.data(), 32, root, &disk, false);
    entries.clear();
    ASSERT_EQ(fat16.ReadEntries(entries), 1);
    EXPECT_EQ(entries[0].FirstCluster, 5u);

    // A missing block or a missing disk makes ReadEntries return -1.
    CFatFolderReader empty(nullptr, 0, root, &disk, false);
    EXPECT_EQ(empty.ReadEntries(entries), -1);
    CFatFolderReader noDisk(block.bytes.data(), 32, root, nullptr, false);
    EXPECT_EQ(noDisk.ReadEntries(entries), -1);
}

// Runs only when the external test data is present, and checks only that a real folder block
// parses into entries with non-empty names.
TEST_F(FatCraftedTest, SampleFolderBlockParses)
{
    ONDREVO_REQUIRE_TESTDATA();
    const auto block = ReadFileBytes(ondrevo::test::TestDataDir() / "fat/structures/directory.1");
    ASSERT_FALSE(block.empty());
    CraftedFat fat(m_folder);
    CLogicalDisk disk;
    ASSERT_EQ(disk.Open(VolumeImage(fat.Write())), 0);
    // The block's real cluster numbers would exceed the crafted volume's 256 clusters, so the
    // count is raised to keep them from being skipped.
    disk.ClusterCount = 0xFFFFFF;
    std::vector<FatDirEntry> entries;
    CFatFolderReader reader(block.data(), static_cast<uint32_t>(block.size()), FatFolderPlace::Root, &disk,
                            true);
    EXPECT_GT(reader.ReadEntries(entries), 0);
    for (const auto& e : entries)
        EXPECT_FALSE(e.Name.empty());
}

} // namespace
