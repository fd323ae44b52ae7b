// FAT files found by a search, then written by the undelete writer and read by the preview from a
// volume with bad sectors: every readable byte is kept, zeros stand in for the bad sectors only (the
// same bytes as from the volume with those sectors zeroed), and each such file counts failed, named
// once in the log with its unreadable sectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "PrivateEngineTest.h"
#include "disk/LogicalDisk.h"
#include "engine/FoundItemData.h"
#include "engine/UndeleteWriter.h"
#include "filesystems/FatChain.h"
#include "filesystems/FatFolderReader.h"
#include "foundation/LogFile.h"
#include "platform/TextEncoding.h"
#include "support/Files.h"
#include "support/FuseFailingImage.h"

namespace fs = std::filesystem;

using ondrevo::test::FileBytes;
using ondrevo::test::FirstDifference;

namespace {

constexpr uint64_t kSector = 512;

struct FatCase
{
    const char* image;
    FileSystemKind kind;
};

void PrintTo(const FatCase& c, std::ostream* os)
{
    *os << c.image;
}

// How many times text occurs in log.
size_t Occurrences(const std::string& log, const std::string& text)
{
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

// Every item of a set, path, size and whether deleted, sorted.
std::vector<std::string> Listing(const ResultSet& set)
{
    std::vector<std::string> items;
    for (size_t i = 0; i < set.Count(); ++i) {
        const FoundItem& item = set.At(i);
        items.push_back(ondrevo::WideToUtf8(std::wstring(item.FolderPath) + item.Name) + " " +
                        std::to_string(item.Size) + (item.Deleted ? " deleted" : ""));
    }
    std::sort(items.begin(), items.end());
    return items;
}

class FatBadSectorsTest : public PrivateEngineTest, public ::testing::WithParamInterface<FatCase>
{
protected:
    FatBadSectorsTest() : PrivateEngineTest("fat-bad-sectors")
    {
        SetPreference(L"Skip overwritten files", 0);
        SetPreference(L"Skip files with overwritten first cluster", 0);
        SetPreference(L"Determine files types", 0);
    }

    // The file item of the set that is (or is not) deleted and spans the most clusters.
    static FoundItem* Largest(ResultSet& set, bool deleted)
    {
        FoundItem* best = nullptr;
        for (size_t i = 0; i < set.Count(); ++i) {
            FoundItem& item = set.At(i);
            if (!item.IsFolder && item.Deleted == deleted && item.FirstCluster >= 2 &&
                (best == nullptr || item.Size > best->Size))
                best = &item;
        }
        return best;
    }

    // Writes the selected items into folder, reading their volume from image; the log's text.
    std::string Undelete(const fs::path& folder, const fs::path& image, uint32_t& done, uint32_t& failed,
                         std::vector<std::string>* withHoles = nullptr)
    {
        ScannedSourceList sources;
        for (size_t i = 0; i < m_sources.Count(); ++i) {
            DiskSource source;
            m_sources.Get(static_cast<int32_t>(i), source);
            source.ImagePath = image.wstring();
            sources.Append(source);
        }
        fs::create_directories(folder);
        m_settings.SetString(L"Options\\Last Settings", L"Result Folder", folder.wstring() + L"/", false);
        const fs::path log = folder / "undelete.log";
        EXPECT_EQ(theLog.Open(log.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"", L"", L"", L""), 0);
        CUndeleteWriter writer(m_resultSets, sources, m_settings);
        writer.Run(nullptr, 2, 0);
        theLog.Close();
        done = writer.Progress.FilesDone;
        failed = writer.Progress.FilesFailed;
        EXPECT_EQ(writer.Progress.FilesWithHoles.load(), writer.FilesWithHoles().size());
        if (withHoles != nullptr)
            *withHoles = writer.FilesWithHoles();
        return FileBytes(log);
    }

    static FatDirEntry LargestLiveFileInTheRoot(CLogicalDisk& disk)
    {
        std::vector<uint8_t> root;
        if (disk.FileSystem == FileSystemKind::FAT16) {
            root.resize(uint64_t(disk.RootEntryCount) * 32);
            EXPECT_EQ(disk.ReadSectors(disk.RootLocation, static_cast<uint32_t>(root.size() / kSector),
                                       root.data()),
                      0);
        } else {
            root.resize(GetFatChainSize(&disk, disk.RootLocation, nullptr));
            EXPECT_EQ(ReadFatChain(&disk, disk.RootLocation, static_cast<uint32_t>(root.size()), root.data(),
                                   nullptr),
                      0);
        }
        CFatFolderReader reader(root.data(), static_cast<uint32_t>(root.size()), FatFolderPlace::Root, &disk,
                                disk.FileSystem == FileSystemKind::FAT32);
        std::vector<FatDirEntry> entries;
        reader.ReadEntries(entries);
        FatDirEntry largest{};
        for (const FatDirEntry& entry : entries)
            if (!entry.Deleted && (entry.Attributes & 0x10) == 0 && entry.Size > largest.Size)
                largest = entry;
        return largest;
    }

    // The item's bytes as the preview reads them.
    static std::vector<uint8_t> Preview(const fs::path& image, const FoundItem& item, int& status)
    {
        CLogicalDisk disk;
        EXPECT_EQ(disk.Open(VolumeImageSource(image)), 0);
        const std::atomic<int32_t> cancel{0};
        CFoundItemData data(disk, {item.Size, item.Deleted, item.FirstCluster, item.MftRecord}, cancel);
        std::vector<uint8_t> bytes;
        status = data.ReadAll(bytes, UINT32_MAX, {});
        return bytes;
    }
};

} // namespace

TEST_P(FatBadSectorsTest, ABadSectorCostsADeletedAndALiveFileOnlyItsOwnBytes)
{
    const fs::path fixture = ondrevo::test::FixtureImage(GetParam().image);
    ASSERT_FALSE(fixture.empty());
    const fs::path image = m_dir / "vol.img";
    fs::copy_file(fixture, image);
    SelectVolumePath(image, GetParam().kind);
    const auto set = RunAndKeep();
    ASSERT_NE(set, nullptr);
    FoundItem* deleted = Largest(*set, true);
    ASSERT_NE(deleted, nullptr);
    for (size_t i = 0; i < set->Count(); ++i)
        set->At(i).Selected = false;
    deleted->Selected = true;

    // One bad sector inside each file, past its first sector: inside its first cluster where
    // clusters have several sectors, else in its second cluster (the next one for a deleted file,
    // the chain's second for a live one).
    std::vector<uint64_t> bad;
    FoundItem* live = nullptr;
    {
        CLogicalDisk disk;
        ASSERT_EQ(disk.Open(VolumeImageSource(image)), 0);
        ASSERT_EQ(disk.ReadFAT(), 0);
        // The search lists deleted files only: the live one is taken from the root folder.
        const FatDirEntry entry = LargestLiveFileInTheRoot(disk);
        ASSERT_GE(entry.FirstCluster, 2u);
        FoundItem file = *deleted;
        file.FolderPath = L"vol.img:\\";
        file.Name = entry.Name;
        file.FirstCluster = entry.FirstCluster;
        file.Size = entry.Size;
        file.Deleted = false;
        set->Append(file);
        live = &set->At(set->Count() - 1);
        const auto sectorOf = [&](uint64_t cluster) {
            return disk.FirstDataSector + (cluster - 2) * disk.SectorsPerCluster;
        };
        const uint64_t clusterBytes = uint64_t(disk.SectorsPerCluster) * disk.SectorSize;
        ASSERT_GT(deleted->Size, clusterBytes + kSector);
        ASSERT_GT(live->Size, clusterBytes + kSector);
        if (disk.SectorsPerCluster > 1) {
            bad = {sectorOf(deleted->FirstCluster) + 1, sectorOf(live->FirstCluster) + 2};
        } else {
            const uint32_t second = disk.GetNextCluster(static_cast<uint32_t>(live->FirstCluster));
            ASSERT_GE(second, 2u);
            bad = {sectorOf(deleted->FirstCluster + 1), sectorOf(second)};
        }
    }
    deleted = Largest(*set, true);
    const std::vector<FoundItem> items{*deleted, *live};

    // The zeroed twin: the same volume with those sectors zeroed, and readable.
    const fs::path twinImage = m_dir / "twin" / "vol.img";
    fs::create_directories(twinImage.parent_path());
    ondrevo::test::MakeZeroedTwin(image, bad, twinImage);
    const std::vector<uint8_t> original = ondrevo::test::FileData(image);
    for (uint64_t sector : bad)
        ASSERT_TRUE(std::any_of(original.begin() + sector * kSector,
                                original.begin() + (sector + 1) * kSector, [](uint8_t b) { return b != 0; }))
            << "bad sector " << sector << " holds only zeros: the test would show nothing";

    uint32_t done = 0, failed = 0;
    std::vector<std::string> withHoles;
    std::string log;
    std::vector<std::vector<uint8_t>> previews;
    std::vector<int> previewStatus(items.size());
    {
        ondrevo::test::CFuseFailingImage failing(image, bad);
        ONDREVO_REQUIRE_FUSE(failing);
        log = Undelete(m_dir / "bad", failing.Path(), done, failed, &withHoles);
        for (size_t i = 0; i < items.size(); ++i)
            previews.push_back(Preview(failing.Path(), items[i], previewStatus[i]));
        EXPECT_GT(failing.FailedReadCount(), 0u);
    }
    // Both were written whole in length, with zeros for their bad sectors: neither failed.
    EXPECT_EQ(done, 0u) << log;
    EXPECT_EQ(failed, 0u) << log;
    ASSERT_EQ(withHoles.size(), 2u) << log;
    uint32_t twinDone = 0, twinFailed = 0;
    const std::string twinLog = Undelete(m_dir / "twin-result", twinImage, twinDone, twinFailed);
    EXPECT_EQ(twinDone, 2u) << twinLog;

    size_t previousLine = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const FoundItem& item = items[i];
        const std::wstring folder = item.FolderPath;
        const std::string name = ondrevo::WideToUtf8(item.Name);
        SCOPED_TRACE(name);
        const std::string below = ondrevo::WideToUtf8(folder.substr(folder.find(L':') + 1));
        std::string relative = "OVQ_UNDELETED/vol.img";
        for (char c : below)
            relative += c == '\\' ? '/' : c;
        relative += "/" + name;
        EXPECT_EQ(fs::path(withHoles[i]).lexically_normal(), (m_dir / "bad" / relative).lexically_normal());
        const std::string twin = FileBytes(m_dir / "twin-result" / relative);
        ASSERT_EQ(twin.size(), item.Size) << twinLog;
        EXPECT_EQ(FirstDifference(FileBytes(m_dir / "bad" / relative), twin), "") << log;
        // The preview shows the same bytes.
        EXPECT_EQ(previewStatus[i], ItemReadDone);
        EXPECT_EQ(FirstDifference(std::string(previews[i].begin(), previews[i].end()), twin), "");
        // Named once, with the sector that could not be read, after the disk's line of that sector
        // and before the next file's.
        const std::string sector = std::to_string(bad[i]);
        const std::string line = "Undeleted \"" + ondrevo::WideToUtf8(folder) + name +
                                 "\", but it has unreadable sectors (sectors " + sector + " to " + sector +
                                 " of the volume, 512 bytes); zeros stand in for them";
        EXPECT_EQ(Occurrences(log, line), 1u) << line << "\n" << log;
        EXPECT_EQ(Occurrences(log, name), 1u) << log;
        const size_t sectorLine = log.find("Could not read sectors " + sector + " to " + sector + " of ");
        ASSERT_NE(sectorLine, std::string::npos) << log;
        EXPECT_GT(sectorLine, previousLine) << log;
        EXPECT_LT(sectorLine, log.find(line)) << log;
        previousLine = log.find(line);
    }
}

// A bad sector in the first FAT copy: the second copy stands in for it, and the volume is searched
// as if nothing were wrong.
TEST_P(FatBadSectorsTest, ABadSectorInTheFatCostsTheSearchNothing)
{
    const fs::path image = ondrevo::test::FixtureImage(GetParam().image);
    ASSERT_FALSE(image.empty());
    uint64_t fatSector = 0;
    {
        CLogicalDisk disk;
        ASSERT_EQ(disk.Open(VolumeImageSource(image)), 0);
        ASSERT_EQ(disk.FatCount, 2);
        fatSector = disk.ReservedSectors;
    }
    SelectVolumePath(image, GetParam().kind);
    const auto clean = RunAndKeep();
    ASSERT_NE(clean, nullptr);

    ondrevo::test::CFuseFailingImage failing(image, {fatSector});
    ONDREVO_REQUIRE_FUSE(failing);
    m_selection.SelectedLogicalDisks.clear();
    SelectVolumePath(failing.Path(), GetParam().kind);
    const fs::path logPath = m_dir / "search.log";
    ASSERT_EQ(theLog.Open(logPath.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"", L"", L"", L""), 0);
    const auto failed = RunAndKeep();
    theLog.Close();
    const std::string log = FileBytes(logPath);
    ASSERT_NE(failed, nullptr);
    ASSERT_NE(failed, clean);
    EXPECT_GT(failing.FailedReadCount(), 0u);
    EXPECT_GT(clean->Count(), 5u);
    EXPECT_EQ(Listing(*failed), Listing(*clean)) << log;
    EXPECT_NE(log.find("1 sectors of FAT copy 1 and 0 of copy 2 could not be read; the other copy stands in "
                       "for 1, and 0 are lost in every copy"),
              std::string::npos)
        << log;
}

// A bad sector in a folder costs only the entries it holds: the entries after it are listed, as on
// the same volume with that sector holding entries of no meaning (0xFF, which the listing passes
// over), where zeros would end the folder. Fast and Complete Search, a live root folder and a
// deleted folder whose cluster goes on past its first sector.
TEST_P(FatBadSectorsTest, ABadSectorInAFolderCostsOnlyTheEntriesItHolds)
{
    const fs::path fixture = ondrevo::test::FixtureImage(GetParam().image);
    ASSERT_FALSE(fixture.empty());
    const auto search = [&](const fs::path& image, SearchMethod method) {
        m_selection.SelectedLogicalDisks.clear();
        m_selection.CurrentSearchMethod = method;
        SelectVolumePath(image, GetParam().kind);
        const auto set = RunAndKeep();
        return set ? Listing(*set) : std::vector<std::string>{};
    };
    const fs::path image = m_dir / "vol.img";
    fs::copy_file(fixture, image);

    uint64_t rootSector = 0;
    uint64_t deletedFolderSector = 0;
    {
        SelectVolumePath(image, GetParam().kind);
        const auto set = RunAndKeep();
        ASSERT_NE(set, nullptr);
        CLogicalDisk disk;
        ASSERT_EQ(disk.Open(VolumeImageSource(image)), 0);
        rootSector = GetParam().kind == FileSystemKind::FAT16
                         ? disk.RootLocation
                         : disk.FirstDataSector + (uint64_t(disk.RootLocation) - 2) * disk.SectorsPerCluster;
        // Only where a cluster has more than one sector: a deleted folder is read one cluster long.
        for (size_t i = 0; i < set->Count() && deletedFolderSector == 0 && disk.SectorsPerCluster > 1; ++i)
            if (set->At(i).IsFolder && set->At(i).Deleted && set->At(i).FirstCluster >= 2)
                deletedFolderSector =
                    disk.FirstDataSector + (set->At(i).FirstCluster - 2) * disk.SectorsPerCluster + 1;
    }

    struct Case
    {
        const char* Name;
        uint64_t Sector;
        SearchMethod Method;
    };
    const Case cases[] = {
        {"the root's first sector, Fast Search", rootSector, SearchMethod::Fast},
        {"the root's first sector, Complete Search", rootSector, SearchMethod::Complete},
        {"a deleted folder's second sector, Fast Search", deletedFolderSector, SearchMethod::Fast},
        {"a deleted folder's second sector, Complete Search", deletedFolderSector, SearchMethod::Complete},
    };
    for (const Case& c : cases) {
        if (c.Sector == 0)
            continue;
        SCOPED_TRACE(c.Name);
        const fs::path twin = m_dir / "twin" / "vol.img";
        fs::create_directories(twin.parent_path());
        fs::copy_file(image, twin, fs::copy_options::overwrite_existing);
        {
            std::fstream file(twin, std::ios::in | std::ios::out | std::ios::binary);
            const std::string meaningless(kSector, '\xFF');
            file.seekp(static_cast<std::streamoff>(c.Sector * kSector));
            file.write(meaningless.data(), kSector);
        }
        const std::vector<std::string> expected = search(twin, c.Method);
        ondrevo::test::CFuseFailingImage failing(image, {c.Sector});
        ONDREVO_REQUIRE_FUSE(failing);
        const fs::path logPath = m_dir / "search.log";
        ASSERT_EQ(theLog.Open(logPath.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"", L"", L"", L""), 0);
        const std::vector<std::string> found = search(failing.Path(), c.Method);
        theLog.Close();
        EXPECT_GT(failing.FailedReadCount(), 0u);
        EXPECT_GT(expected.size(), 3u);
        EXPECT_EQ(found, expected) << FileBytes(logPath);
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, FatBadSectorsTest,
                         ::testing::Values(FatCase{"fat16", FileSystemKind::FAT16},
                                           FatCase{"fat32", FileSystemKind::FAT32}),
                         [](const auto& info) { return std::string(info.param.image); });
