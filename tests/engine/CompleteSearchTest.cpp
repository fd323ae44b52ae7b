#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "PrivateEngineTest.h"
#include "disk/LogicalDisk.h"
#include "disk/LogicalDriveList.h"
#include "engine/FoundItemIntake.h"
#include "engine/SearchEngine.h"
#include "engine/UndeleteWriter.h"
#include "engine/complete/CompleteSearchTypes.h"
#include "engine/complete/LogicalDiskSearch.h"
#include "engine/complete/LostFolderTree.h"
#include "engine/complete/RawClusterPass.h"
#include "filesystems/DataReader.h"
#include "foundation/LogFile.h"
#include "platform/TextEncoding.h"
#include "support/FailingSectors.h"
#include "support/Files.h"
#include "support/FixtureImages.h"
#include "support/ManifestPath.h"

namespace fs = std::filesystem;
using ondrevo::test::ManifestEntry;

using ondrevo::test::BytesReadByTheProcess;
using ondrevo::test::FileBytes;
using ondrevo::test::Md5OfBytes;

namespace {

const ManifestEntry& Row(const std::vector<ManifestEntry>& manifest, const std::string& path)
{
    const auto row = std::find_if(manifest.begin(), manifest.end(),
                                  [&](const ManifestEntry& e) { return e.path == path; });
    if (row == manifest.end())
        throw std::runtime_error("no manifest row " + path);
    return *row;
}

// A Complete Search of fixture volumes through the engine's own driver, keeping every item in the
// run's result set as the search wizard does.
class CompleteSearchTest : public PrivateEngineTest
{
protected:
    CompleteSearchTest() : PrivateEngineTest("completesearch")
    {
        SetPreference(L"Skip overwritten files", 0);
        SetPreference(L"Skip files with overwritten first cluster", 0);
        m_selection.CurrentSearchMethod = SearchMethod::Complete;
    }

    bool Select(const std::string& image, FileSystemKind kind)
    {
        m_image = SelectVolumeImage(image, kind);
        return !m_image.empty();
    }

    void Run(std::function<void(SearchProgress&)> onProgress = {})
    {
        m_engine.Run(
            [&](SearchProgress* p) {
                m_stages.push_back(p->StageCode.load());
                m_targets.push_back(p->TargetIndex.load());
                if (onProgress)
                    onProgress(*p);
            },
            [this](ResultSet* set, FoundItem* item) {
                if (set && item) {
                    m_items.push_back(*item);
                    StoreFoundItem(m_engine, *set, *item);
                }
            });
    }

    // "kind|folder path below the source|name|size|status" per item, in the order reported.
    std::vector<std::string> Listing() const
    {
        std::vector<std::string> rows;
        for (const FoundItem& item : m_items) {
            const std::wstring folder = ondrevo::test::FolderBelowSource(item);
            rows.push_back(std::to_string(static_cast<int>(item.ItemKind)) + "|" +
                           ondrevo::WideToUtf8(folder) + "|" + ondrevo::WideToUtf8(item.Name) + "|" +
                           std::to_string(item.Size) + "|" + std::to_string(static_cast<int>(item.Status)));
        }
        return rows;
    }

    const FoundItem* Find(const std::wstring& name) const
    {
        const auto it = std::find_if(m_items.begin(), m_items.end(),
                                     [&](const FoundItem& item) { return item.Name == name; });
        return it == m_items.end() ? nullptr : &*it;
    }

    static bool OpenFixture(const std::string& image, CLogicalDisk& disk)
    {
        const fs::path path = ondrevo::test::FixtureImage(image);
        DiskSource source;
        source.Kind = DiskSourceKind::LogicalDiskImage;
        source.ImagePath = path.wstring();
        return !path.empty() && disk.Open(source) == 0;
    }

    fs::path m_image;
    std::vector<int32_t> m_stages;
    std::vector<uint32_t> m_targets;
    std::vector<FoundItem> m_items;
};

class CompleteSearchOfFat : public CompleteSearchTest, public ::testing::WithParamInterface<const char*>
{
};

// The fixtures hold, besides a live file and a deleted JPEG that the root still lists: a folder
// whose root entry was wiped (its picture is also found by its signature), a folder met before its
// parent, two folders that name each other, and files known only by their content.
TEST_P(CompleteSearchOfFat, RebuildsLostFoldersAndReportsFilesFoundOnlyByContent)
{
    const std::string name = GetParam();
    const FileSystemKind kind = name == "complete-fat16" ? FileSystemKind::FAT16 : FileSystemKind::FAT32;
    if (!Select(name, kind))
        GTEST_SKIP() << "fixture image missing";
    const fs::path logPath = m_dir / "search.log";
    ASSERT_EQ(theLog.Open(logPath.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"a", L"b", L"c", L"d"), 0);
    Run();
    theLog.Close();
    const auto manifest = ondrevo::test::ReadManifest(name);
    const auto size = [&](const std::string& path) { return std::to_string(Row(manifest, path).size); };

    // Files: "0", folders "1", "[Lost Files]" "4"; Very Good "4", Unknown "5".
    const std::vector<std::string> expected = {
        "0|\\|_HOTO.JPG|" + size("/PHOTO.JPG") + "|4",
        "4|\\|[Lost Files]|0|5",
        "1|\\[Lost Files]\\|$$$Folder00000001|0|5",
        "0|\\[Lost Files]\\$$$Folder00000001\\|_OTES.TXT|" + size("/LOST/NOTES.TXT") + "|4",
        "0|\\[Lost Files]\\$$$Folder00000001\\|Picture.png|" + size("/LOST/Picture.png") + "|4",
        "1|\\[Lost Files]\\|$$$Folder00000003|0|5",
        "1|\\[Lost Files]\\$$$Folder00000003\\|Alpha|0|5",
        "0|\\[Lost Files]\\$$$Folder00000003\\Alpha\\|_nside.txt|" + size("/Beta/Alpha/inside.txt") + "|4",
        "1|\\[Lost Files]\\|LOOPA|0|5",
        "1|\\[Lost Files]\\LOOPA\\|LOOPB|0|5",
        "0|\\[Lost Files]\\LOOPA\\LOOPB\\|INB.TXT|" + size("/LOOPA/LOOPB/INB.TXT") + "|4",
        "0|\\[Lost Files]\\LOOPA\\|INA.TXT|" + size("/LOOPA/INA.TXT") + "|4",
        // The JPEG size rule takes in up to two zero bytes after the end marker.
        "0|\\[Lost Files]\\|file000001.jpg|" + std::to_string(Row(manifest, "/raw/picture.jpg").size + 2) +
            "|5",
        "0|\\[Lost Files]\\|file000002.png|" + size("/raw/image.png") + "|5",
        "0|\\[Lost Files]\\|file000003.zip|" + size("/raw/archive.zip") + "|5",
        // No size in its header: the default size of a deleted file, 1 MB.
        "0|\\[Lost Files]\\|file000004.bmp|1048576|5",
        // No end marker: its size would run to the end of what the reader sees, so the default too.
        "0|\\[Lost Files]\\|file000005.jpg|1048576|5",
        // In the very last data cluster.
        "0|\\[Lost Files]\\|file000006.png|" + size("/raw/last.png") + "|5",
    };
    EXPECT_EQ(Listing(), expected);

    for (const FoundItem& item : m_items) {
        EXPECT_TRUE(item.Deleted) << ondrevo::WideToUtf8(item.Name);
        EXPECT_EQ(item.TimeFormat, kind);
        EXPECT_EQ(item.FolderPath.back(), L'\\') << ondrevo::WideToUtf8(item.FolderPath);
    }
    const FoundItem* lostFiles = Find(L"[Lost Files]");
    ASSERT_NE(lostFiles, nullptr);
    EXPECT_EQ(lostFiles->FirstCluster, 0xFFFFFFFFu);
    const std::pair<const wchar_t*, const char*> rawFiles[] = {{L"file000002.png", "/raw/image.png"},
                                                               {L"file000006.png", "/raw/last.png"},
                                                               {L"file000003.zip", "/raw/archive.zip"}};
    for (const auto& [file, path] : rawFiles) {
        const FoundItem* item = Find(file);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(std::to_string(item->FirstCluster), Row(manifest, path).TagValue("cluster"));
        EXPECT_EQ(item->TypeByName, nullptr);
        EXPECT_NE(item->ChosenType, nullptr);
        EXPECT_EQ(item->Modified, 0u);
        EXPECT_EQ(item->Created, 0u);
    }
    EXPECT_EQ(std::to_string(Find(L"INB.TXT")->FirstCluster),
              Row(manifest, "/LOOPA/LOOPB/INB.TXT").TagValue("cluster"));

    // Four targets, in the order of the passes.
    EXPECT_EQ(m_engine.Progress.TargetCount.load(), 4u);
    EXPECT_EQ(std::set<uint32_t>(m_targets.begin(), m_targets.end()), (std::set<uint32_t>{0, 1, 2, 3}));
    const std::vector<SearchStage> stages = {SearchStage::FatDiskScan, SearchStage::RawScan,
                                             SearchStage::AnalyzeFoundData1, SearchStage::AnalyzeFoundData2};
    auto at = m_stages.begin();
    for (SearchStage stage : stages) {
        at = std::find(at, m_stages.end(), StageAnnouncedCode(stage));
        EXPECT_NE(at, m_stages.end()) << static_cast<int>(stage);
    }

    std::stringstream log;
    log << std::ifstream(logPath).rdbuf();
    const std::string image = m_image.string();
    const std::string lines[] = {"Complete Search started",
                                 "Scanning image of logical disk \"" + image + "\" (Fast Search)",
                                 "Scanning image of logical disk \"" + image + "\" (Raw Search)",
                                 "Analyzing found data (1)",
                                 "Analyzing found FAT folders (5)",
                                 "Analyzing found data (2)",
                                 "Processing FAT folders",
                                 "Adding lost files (6)"};
    size_t from = 0;
    for (const std::string& line : lines) {
        const size_t found = log.str().find(line, from);
        EXPECT_NE(found, std::string::npos) << line;
        from = found == std::string::npos ? from : found;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CompleteSearchOfFat, ::testing::Values("complete-fat32", "complete-fat16"),
                         [](const auto& info) { return std::string(info.param).substr(9); });

// On NTFS the fast pass claims the deleted JPEG's first cluster, and a folder cluster left from an
// earlier FAT volume points at the clusters where its file's data lies now.
TEST_F(CompleteSearchTest, FindsSignaturesAndAnEarlierFatFolderOnNtfs)
{
    if (!Select("complete-ntfs", FileSystemKind::NTFS))
        GTEST_SKIP() << "fixture image missing";
    Run();
    const auto manifest = ondrevo::test::ReadManifest("complete-ntfs");
    const auto size = [&](const std::string& path) { return std::to_string(Row(manifest, path).size); };
    const std::vector<std::string> expected = {
        "0|\\|photo.jpg|" + size("/photo.jpg") + "|4",
        "4|\\|[Lost Files]|0|5",
        "1|\\[Lost Files]\\|$$$Folder00000001|0|5",
        "0|\\[Lost Files]\\$$$Folder00000001\\|OLDFILE.TXT|" + size("/OLDFAT/OLDFILE.TXT") + "|4",
        "0|\\[Lost Files]\\|file000001.jpg|" + std::to_string(Row(manifest, "/raw/picture.jpg").size + 2) +
            "|5",
        "0|\\[Lost Files]\\|file000002.png|" + size("/raw/image.png") + "|5",
        "0|\\[Lost Files]\\|file000003.zip|" + size("/raw/archive.zip") + "|5",
        "0|\\[Lost Files]\\|file000004.bmp|1048576|5",
    };
    EXPECT_EQ(Listing(), expected);

    const FoundItem* old = Find(L"OLDFILE.TXT");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(std::to_string(old->FirstCluster), Row(manifest, "/OLDFAT/OLDFILE.TXT").TagValue("cluster"));
    // Rebuilt FAT folders keep DOS times; the files found by content take the volume's format.
    EXPECT_EQ(old->TimeFormat, FileSystemKind::FAT32);
    EXPECT_EQ(Find(L"[Lost Files]")->TimeFormat, FileSystemKind::FAT32);
    EXPECT_EQ(Find(L"file000002.png")->TimeFormat, FileSystemKind::NTFS);
    EXPECT_EQ(std::to_string(Find(L"file000002.png")->FirstCluster),
              Row(manifest, "/raw/image.png").TagValue("cluster"));
}

TEST_F(CompleteSearchTest, FilesFoundOnlyByContentAreRecoveredWithTheirOriginalBytes)
{
    if (!Select("complete-fat32", FileSystemKind::FAT32))
        GTEST_SKIP() << "fixture image missing";
    Run();
    const fs::path result = m_dir / "result";
    fs::create_directories(result);
    m_settings.SetString(L"Options\\Last Settings", L"Result Folder", result.wstring() + L"/", false);
    const auto set = m_resultSets.Newest();
    ASSERT_NE(set, nullptr);
    uint32_t files = 0;
    for (size_t i = 0; i < set->Count(); ++i)
        if ((set->At(i).Selected = !set->At(i).IsFolder))
            ++files;
    CUndeleteWriter writer(m_resultSets, m_sources, m_settings);
    ASSERT_EQ(writer.Run(nullptr, files, 0), 0);
    EXPECT_EQ(writer.Progress.FilesFailed.load(), 0u);

    const auto manifest = ondrevo::test::ReadManifest("complete-fat32");
    const fs::path lost = result / "OVQ_UNDELETED" / "complete-fat32.img" / "[Lost Files]";
    const std::pair<fs::path, const char*> recovered[] = {
        {lost / "file000002.png", "/raw/image.png"},
        {lost / "file000003.zip", "/raw/archive.zip"},
        {lost / "file000006.png", "/raw/last.png"},
        {lost / "$$$Folder00000001" / "Picture.png", "/LOST/Picture.png"},
        {lost / "$$$Folder00000003" / "Alpha" / "_nside.txt", "/Beta/Alpha/inside.txt"},
        {lost / "LOOPA" / "LOOPB" / "INB.TXT", "/LOOPA/LOOPB/INB.TXT"},
    };
    for (const auto& [path, row] : recovered)
        EXPECT_EQ(Md5OfBytes(FileBytes(path)), Row(manifest, row).md5) << path;
    const std::string jpeg = FileBytes(lost / "file000001.jpg");
    const ManifestEntry& original = Row(manifest, "/raw/picture.jpg");
    ASSERT_GE(jpeg.size(), original.size);
    EXPECT_EQ(Md5OfBytes(jpeg.substr(0, original.size)), original.md5);
    EXPECT_EQ(jpeg.substr(original.size), std::string(jpeg.size() - original.size, '\0'));
}

// Little-endian value of width bytes at offset.
uint64_t Le(const std::string& bytes, size_t offset, int width)
{
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[offset + static_cast<size_t>(i)]);
    return value;
}

// Where the data clusters of a FAT16 image lie, from its boot sector.
struct Fat16Clusters
{
    explicit Fat16Clusters(const fs::path& image)
    {
        const std::string boot = FileBytes(image).substr(0, 512);
        sectorBytes = Le(boot, 0x0B, 2);
        clusterSectors = Le(boot, 0x0D, 1);
        const uint64_t totalSectors = Le(boot, 0x13, 2) != 0 ? Le(boot, 0x13, 2) : Le(boot, 0x20, 4);
        dataSector = Le(boot, 0x0E, 2) + Le(boot, 0x10, 1) * Le(boot, 0x16, 2) +
                     (Le(boot, 0x11, 2) * 32 + sectorBytes - 1) / sectorBytes;
        lastCluster = (totalSectors - dataSector) / clusterSectors + 1;
    }
    uint64_t ClusterBytes() const { return clusterSectors * sectorBytes; }
    // Writes bytes at the start of a cluster.
    void Write(const fs::path& image, uint64_t cluster, std::string_view bytes) const
    {
        std::fstream out(image, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>((dataSector + (cluster - 2) * clusterSectors) * sectorBytes));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    uint64_t sectorBytes = 0, clusterSectors = 0, dataSector = 0, lastCluster = 0;
};

TEST_F(CompleteSearchTest, AFileWhoseHeaderClaimsMoreThanTheVolumeEndsWithIt)
{
    // A Flash header that claims 3 GiB, at the start of the last cluster of a 16 MiB volume.
    const fs::path fixture = ondrevo::test::FixtureImage("fat16");
    if (fixture.empty())
        GTEST_SKIP() << "fixture image missing";
    const fs::path image = m_dir / "claims.img";
    fs::copy_file(fixture, image);
    const Fat16Clusters volume(image);
    const uint64_t clusterBytes = volume.ClusterBytes();
    const uint64_t lastCluster = volume.lastCluster;
    volume.Write(image, lastCluster, std::string_view("FWS\x0A\x00\x00\x00\xC0", 8));
    SelectVolumePath(image, FileSystemKind::FAT16);
    Run();
    const auto flash = std::find_if(m_items.begin(), m_items.end(),
                                    [&](const FoundItem& item) { return item.FirstCluster == lastCluster; });
    ASSERT_NE(flash, m_items.end());
    EXPECT_EQ(flash->Extension, L"swf");
    EXPECT_EQ(flash->Size, clusterBytes);

    // It is written whole: what the volume holds of it.
    const fs::path result = m_dir / "result";
    fs::create_directories(result);
    m_settings.SetString(L"Options\\Last Settings", L"Result Folder", result.wstring() + L"/", false);
    const auto set = m_resultSets.Newest();
    for (size_t i = 0; i < set->Count(); ++i)
        set->At(i).Selected = set->At(i).FirstCluster == lastCluster && !set->At(i).IsFolder;
    CUndeleteWriter writer(m_resultSets, m_sources, m_settings);
    EXPECT_EQ(writer.Run(nullptr, 1, clusterBytes), UndeleteAllWritten);
    EXPECT_EQ(fs::file_size(result / "OVQ_UNDELETED" / "claims.img" / "[Lost Files]" / flash->Name),
              clusterBytes);
}

// Pictures whose end marker was overwritten, in the free clusters of the back half of a 16 MiB
// volume: sizing each one searches for its end to the end of the volume, but the raw pass searches
// no byte once per picture before it.
// Holds one thread until another says so. The bound only ends a hung test: a wait that ends without
// the word fails the test.
class Hold
{
public:
    void Release()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_released = true;
        }
        m_changed.notify_all();
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::minutes(2), [this] { return m_released; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_released = false;
};

TEST_F(CompleteSearchTest, SizingPicturesWithoutTheirEndReadsTheVolumeAboutOnce)
{
    const fs::path fixture = ondrevo::test::FixtureImage("fat16");
    if (fixture.empty())
        GTEST_SKIP() << "fixture image missing";
    const fs::path image = m_dir / "no-ends.img";
    fs::copy_file(fixture, image);
    const Fat16Clusters volume(image);
    const std::string_view pngHead(
        "\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR\x00\x00\x00\x10\x00\x00\x00\x10\x08\x02", 26);
    const uint64_t pictures = 160;
    const uint64_t first = volume.lastCluster / 2, step = (volume.lastCluster - first) / pictures;
    for (uint64_t k = 0; k < pictures; ++k)
        volume.Write(image, first + k * step, pngHead);
    SelectVolumePath(image, FileSystemKind::FAT16);
    const uint64_t before = BytesReadByTheProcess();
    Run();
    const uint64_t read = BytesReadByTheProcess() - before;
    const auto found = std::count_if(m_items.begin(), m_items.end(),
                                     [](const FoundItem& item) { return item.Extension == L"png"; });
    EXPECT_EQ(found, static_cast<std::ptrdiff_t>(pictures));
    EXPECT_LT(read, 4 * fs::file_size(image));
}

// Pictures and pages whose end marker lies further on or nowhere, in the free clusters of the back
// half of a 16 MiB volume: their sizes come from the blocks the raw pass reads anyway, so that the
// whole search reads the volume once and, for each file, only a few bytes near its start and its end.
TEST_F(CompleteSearchTest, SizingFilesFromTheirContentReadsNoByteTheRawPassReadsAgain)
{
    const fs::path fixture = ondrevo::test::FixtureImage("fat16");
    if (fixture.empty())
        GTEST_SKIP() << "fixture image missing";
    const fs::path image = m_dir / "ends-later.img";
    fs::copy_file(fixture, image);
    const Fat16Clusters volume(image);
    const std::string_view heads[] = {
        {"\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR\x00\x00\x00\x10\x00\x00\x00\x10\x08\x02", 26},
        {"\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xDA\x00\x02", 24},
        "<html><body>"};
    const uint64_t files = 150;
    const uint64_t first = volume.lastCluster / 2, step = (volume.lastCluster - first) / files;
    for (uint64_t k = 0; k < files; ++k)
        volume.Write(image, first + k * step, heads[k % 3]);
    // The first picture's end lies 1.5 MiB on, blocks past the one that holds its start, at a place
    // no head was written.
    const uint64_t endCluster = first + (3 << 19) / volume.ClusterBytes() + step / 2;
    const uint64_t endOffset = (endCluster - first) * volume.ClusterBytes() + 100;
    std::fstream out(image, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(
        (volume.dataSector + (first - 2) * volume.clusterSectors) * volume.sectorBytes + endOffset));
    out.write("IEND\xAE\x42\x60\x82", 8);
    out.close();

    SelectVolumePath(image, FileSystemKind::FAT16);
    const uint64_t volumeEnd =
        (volume.dataSector + (volume.lastCluster - 1) * volume.clusterSectors) * volume.sectorBytes;
    // The raw pass meets the files after the fast pass has ended, or (held until it has read the
    // whole volume) while it still runs, when whether the fast pass claims them is not known yet.
    for (const bool rawPassFirst : {false, true}) {
        SCOPED_TRACE(rawPassFirst);
        m_items.clear();
        Hold lastBlockTaken;
        m_engine.RawPassBlockTaken = [&](uint64_t start, uint64_t bytes) {
            if (start + bytes >= volumeEnd)
                lastBlockTaken.Release();
        };
        m_engine.FastPassStarting = [&] {
            if (rawPassFirst) {
                EXPECT_TRUE(lastBlockTaken.Wait());
            }
        };
        const uint64_t before = BytesReadByTheProcess();
        Run();
        const uint64_t read = BytesReadByTheProcess() - before;
        size_t found = 0;
        for (const FoundItem& item : m_items)
            found += item.FirstCluster >= first && !item.IsFolder ? 1 : 0;
        EXPECT_EQ(found, files);
        const auto picture = std::find_if(m_items.begin(), m_items.end(),
                                          [&](const FoundItem& item) { return item.FirstCluster == first; });
        ASSERT_NE(picture, m_items.end());
        EXPECT_EQ(picture->Size, endOffset + 8);
        EXPECT_LT(read, fs::file_size(image) + files * (16 << 10) + (1 << 20));
    }
}

// A stop during the raw pass shows the files the pass kept so far, which the search page counted, as
// lost files of the volume, and skips the rest of the run. In debug mode the raw pass runs after the
// fast pass on the search's own thread, so that it stops exactly at the block of the last cluster.
TEST_F(CompleteSearchTest, ACancelDuringTheRawPassShowsTheFilesItKeptAsLostFilesAndEndsTheRun)
{
    if (!Select("complete-fat32", FileSystemKind::FAT32))
        GTEST_SKIP() << "fixture image missing";
    const auto manifest = ondrevo::test::ReadManifest("complete-fat32");
    const uint64_t lastCluster = std::stoull(Row(manifest, "/raw/last.png").TagValue("cluster"));
    CLogicalDisk disk;
    ASSERT_TRUE(OpenFixture("complete-fat32", disk));
    const uint64_t lastByte = ClusterGeometry::Of(disk).ByteOf(lastCluster);
    disk.Close();
    m_engine.RawPassBlockTaken = [&](uint64_t first, uint64_t bytes) {
        if (first <= lastByte && lastByte < first + bytes)
            m_engine.Cancel();
    };
    theLog.SetMode(OverwriteDebug);
    Run();
    theLog.SetMode(Disabled);

    const FoundItem* lostFiles = Find(L"[Lost Files]");
    ASSERT_NE(lostFiles, nullptr);
    EXPECT_EQ(lostFiles->ItemKind, FoundItemKind::LostFilesFolder);
    std::set<uint64_t> clusters;
    size_t files = 0;
    for (const FoundItem& item : m_items) {
        if (item.IsFolder)
            continue;
        ++files;
        if (ondrevo::test::FolderBelowSource(item) != L"\\[Lost Files]\\")
            continue;
        EXPECT_TRUE(item.Name.starts_with(L"file")) << ondrevo::WideToUtf8(item.Name);
        EXPECT_TRUE(item.Deleted);
        clusters.insert(item.FirstCluster);
    }
    // The deleted JPEG of the fast pass; the picture of the lost folder LOST and the files known only
    // by their content, each once; not the picture in the last cluster.
    EXPECT_EQ(clusters.size(), files - 1);
    for (const uint64_t cluster : {9000, 9100, 9200, 9300, 9500})
        EXPECT_TRUE(clusters.count(cluster)) << cluster;
    EXPECT_FALSE(clusters.count(lastCluster));
    EXPECT_EQ(clusters.size(), 6u);
    EXPECT_EQ(m_engine.Progress.FilesFound.load(), files);
    EXPECT_EQ(std::count(m_stages.begin(), m_stages.end(), StageRunningCode(SearchStage::AnalyzeFoundData1)),
              0);
    EXPECT_LT(m_engine.Progress.Position.load(), m_engine.Progress.Total.load());
}

// An image that shrinks while the raw pass reads it: what lay past its new end reads as filler,
// which the log tells, and the search ends as usual with everything found before the cut.
TEST_F(CompleteSearchTest, AnImageCutShortDuringTheRawPassEndsTheSearchWithWhatWasFound)
{
    const fs::path fixture = ondrevo::test::FixtureImage("complete-fat32");
    if (fixture.empty())
        GTEST_SKIP() << "fixture image missing";
    const fs::path image = m_dir / "shrinking.img";
    fs::copy_file(fixture, image);
    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = image.wstring();
    source.FileSystem = FileSystemKind::FAT32;
    m_selection.SelectedLogicalDisks.push_back(source);
    Run();
    const std::vector<std::string> whole = Listing();
    const std::vector<FoundItem> wholeItems = m_items;

    // The cut falls inside a block, past every file but the PNG in the last cluster, and past the
    // 128 KiB read from each found folder.
    const auto manifest = ondrevo::test::ReadManifest("complete-fat32");
    const uint64_t lastCluster = std::stoull(Row(manifest, "/raw/last.png").TagValue("cluster"));
    CLogicalDisk disk;
    ASSERT_EQ(disk.Open(source), 0);
    const uint64_t cut = (disk.FirstDataSector + (10000 - 2) * disk.SectorsPerCluster) * disk.SectorSize;
    disk.Close();
    bool cutDone = false;
    m_engine.RawPassBlockTaken = [&](uint64_t first, uint64_t bytes) {
        if (!cutDone && first <= cut && cut < first + bytes) {
            fs::resize_file(image, cut);
            cutDone = true;
        }
    };
    const fs::path logPath = m_dir / "search.log";
    ASSERT_EQ(theLog.Open(logPath.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"a", L"b", L"c", L"d"), 0);
    m_items.clear();
    m_stages.clear();
    Run();
    theLog.Close();
    ASSERT_TRUE(cutDone);

    // Everything the whole image gave but the file that began past the cut.
    std::vector<std::string> expected = whole;
    ASSERT_EQ(whole.size(), wholeItems.size());
    for (size_t i = 0; i < wholeItems.size(); ++i)
        if (wholeItems[i].FirstCluster == lastCluster && !wholeItems[i].IsFolder)
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(i));
    ASSERT_EQ(expected.size(), whole.size() - 1);
    EXPECT_EQ(Listing(), expected);
    EXPECT_EQ(m_stages.back(), StageRunningCode(SearchStage::AnalyzeFoundData2)); // the final callback
    EXPECT_EQ(m_engine.Progress.Position.load(), m_engine.Progress.Total.load());
    std::stringstream log;
    log << std::ifstream(logPath).rdbuf();
    EXPECT_EQ(log.str().find("Internal error"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("Could not read"), std::string::npos) << log.str();
}

// One unreadable sector costs the raw pass that sector only: a picture that starts one sector
// after it, in the same block, is found and recovered whole, and the sector is logged once.
TEST_F(CompleteSearchTest, APictureOneSectorAfterABadSectorIsFoundAndRecovered)
{
    const fs::path fixture = ondrevo::test::FixtureImage("complete-fat32");
    if (fixture.empty())
        GTEST_SKIP() << "fixture image missing";
    const fs::path image = m_dir / "bad-sector.img";
    fs::copy_file(fixture, image);
    SelectVolumePath(image, FileSystemKind::FAT32);
    const auto manifest = ondrevo::test::ReadManifest("complete-fat32");
    const ManifestEntry& png = Row(manifest, "/raw/image.png");
    const uint64_t cluster = std::stoull(png.TagValue("cluster"));
    CLogicalDisk disk;
    ASSERT_EQ(disk.Open(m_selection.SelectedLogicalDisks.back()), 0);
    ASSERT_EQ(disk.SectorsPerCluster, 1u);
    const uint64_t bad = (disk.FirstDataSector + (cluster - 2) - 1) * disk.SectorSize;
    disk.Close();

    const fs::path logPath = m_dir / "search.log";
    ASSERT_EQ(theLog.Open(logPath.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"a", L"b", L"c", L"d"), 0);
    {
        ondrevo::test::CFailingSectors failing(image, {{bad, bad + 512}});
        Run();
        EXPECT_GT(failing.FailedReadCount(), 0u);
    }
    theLog.Close();
    std::stringstream log;
    log << std::ifstream(logPath).rdbuf();
    const auto found = std::find_if(m_items.begin(), m_items.end(), [&](const FoundItem& item) {
        return !item.IsFolder && item.FirstCluster == cluster;
    });
    ASSERT_NE(found, m_items.end()) << log.str();
    EXPECT_EQ(found->Size, png.size);
    const std::string line = "Could not read sectors " + std::to_string(bad / 512) + " to " +
                             std::to_string(bad / 512) + " of the volume (1 sectors, bytes " +
                             std::to_string(bad) + " to " + std::to_string(bad + 512) + "): ";
    EXPECT_NE(log.str().find(line), std::string::npos) << log.str();

    const fs::path result = m_dir / "result";
    fs::create_directories(result);
    m_settings.SetString(L"Options\\Last Settings", L"Result Folder", result.wstring() + L"/", false);
    const auto set = m_resultSets.Newest();
    ASSERT_NE(set, nullptr);
    for (size_t i = 0; i < set->Count(); ++i)
        set->At(i).Selected = !set->At(i).IsFolder && set->At(i).FirstCluster == cluster;
    CUndeleteWriter writer(m_resultSets, m_sources, m_settings);
    ASSERT_EQ(writer.Run(nullptr, 1, 0), 0);
    EXPECT_EQ(writer.Progress.FilesFailed.load(), 0u);
    bool recovered = false;
    for (const auto& entry : fs::recursive_directory_iterator(result))
        if (entry.is_regular_file() && entry.path().extension() == ".png")
            recovered = Md5OfBytes(FileBytes(entry.path())) == png.md5;
    EXPECT_TRUE(recovered);
}

// A FAT12 volume (a small camera card), which the drive list offers as FAT16, gets the raw pass
// only: its table and folders are not read. The JPEG deleted from it is found at its cluster, in a
// data area that starts off a cluster boundary, and reads back whole.
TEST_F(CompleteSearchTest, AFat12VolumeFromTheDriveListGetsTheRawPassAndGivesItsDeletedJpeg)
{
    const fs::path card = ondrevo::test::FixtureImage("complete-fat12");
    if (card.empty())
        GTEST_SKIP() << "fixture image missing";
    const char* const previous = ::getenv("ONDREVO_DRIVE_MAP");
    const std::string previousMap = previous ? previous : "";
    ::setenv("ONDREVO_DRIVE_MAP", ("E=" + card.string()).c_str(), 1);
    std::vector<LogicalDriveInfo> drives;
    ASSERT_EQ(GetLogicalDiskList(drives), 0);
    const auto drive = std::find_if(drives.begin(), drives.end(),
                                    [](const LogicalDriveInfo& info) { return info.DriveLetter == 'E'; });
    ASSERT_NE(drive, drives.end());
    EXPECT_EQ(drive->FileSystem, FileSystemKind::FAT16);
    // As the disk selection page takes it.
    DiskSource disk;
    disk.Kind = DiskSourceKind::LogicalDisk;
    disk.DriveLetter = drive->DriveLetter;
    disk.FileSystem = drive->FileSystem;
    disk.Size = drive->Size;
    m_selection.SelectedLogicalDisks.push_back(disk);
    Run();

    const auto manifest = ondrevo::test::ReadManifest("complete-fat12");
    const ManifestEntry& photo = Row(manifest, "/PHOTO.JPG");
    const std::vector<std::string> expected = {
        "4|\\|[Lost Files]|0|5",
        // The JPEG size rule takes in up to two zero bytes after the end marker.
        "0|\\[Lost Files]\\|file000001.jpg|" + std::to_string(photo.size + 2) + "|5",
    };
    EXPECT_EQ(Listing(), expected);
    EXPECT_EQ(std::find(m_stages.begin(), m_stages.end(), StageAnnouncedCode(SearchStage::FatDiskScan)),
              m_stages.end());
    const FoundItem* jpeg = Find(L"file000001.jpg");
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->FolderPath, L"E:\\[Lost Files]\\");
    EXPECT_EQ(jpeg->TimeFormat, FileSystemKind::FAT12);

    CLogicalDisk opened;
    ASSERT_EQ(opened.Open(disk), 0);
    std::vector<uint8_t> window(0x10000);
    CDataReader reader(opened, *jpeg, window.data(), static_cast<uint32_t>(window.size()));
    std::string bytes(photo.size, '\0');
    ASSERT_EQ(reader.Read(0, reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(photo.size)),
              photo.size);
    EXPECT_EQ(Md5OfBytes(bytes), photo.md5);
    opened.Close();
    if (previous)
        ::setenv("ONDREVO_DRIVE_MAP", previousMap.c_str(), 1);
    else
        ::unsetenv("ONDREVO_DRIVE_MAP");
}

TEST_F(CompleteSearchTest, DriverAndDiskResults)
{
    EXPECT_EQ(m_engine.CompleteSearch(), -2);

    DiskSource fat12;
    fat12.Kind = DiskSourceKind::LogicalDiskImage;
    fat12.FileSystem = FileSystemKind::FAT12;
    fat12.ImagePath = ondrevo::test::FixtureImage("fat12").wstring();
    EXPECT_EQ(CLogicalDiskSearch(m_engine, fat12).Run(), -3);
    DiskSource missing = fat12;
    missing.FileSystem = FileSystemKind::FAT32;
    missing.ImagePath = (m_dir / "no such image.img").wstring();
    EXPECT_EQ(CLogicalDiskSearch(m_engine, missing).Run(), -4);

    m_selection.SelectedLogicalDisks.push_back(missing);
    m_engine.Progress.CancelFlag = 1;
    EXPECT_EQ(m_engine.CompleteSearch(), -1);
}

// Found folders read on a disk that ends right after the last cluster.
TEST_F(CompleteSearchTest, FolderReadsStopAtTheVolumeEndAndNeverKeepOlderBytes)
{
    CLogicalDisk disk;
    if (!OpenFixture("complete-fat32", disk))
        GTEST_SKIP() << "fixture image missing";
    const uint64_t clusterBytes = uint64_t{disk.SectorsPerCluster} * disk.SectorSize;
    const uint64_t last = (disk.Size - disk.FirstDataSector * disk.SectorSize) / clusterBytes + 1;

    std::vector<uint8_t> bytes(LostFolderReadBytes, 0xAB);
    std::vector<UnreadableRun> unreadable;
    ASSERT_TRUE(CLostFolderTree::ReadFolder(disk, last, bytes, unreadable));
    // Only the last cluster, all of it read: nothing of what the buffer held before is left.
    ASSERT_EQ(bytes.size(), clusterBytes);
    EXPECT_EQ(bytes[1], 'P'); // the PNG in the last cluster
    EXPECT_FALSE(CLostFolderTree::ReadFolder(disk, last + 1, bytes, unreadable));
    EXPECT_FALSE(CLostFolderTree::ReadFolder(disk, 1, bytes, unreadable));
}

// A folder cluster from an earlier file system of the volume: its entries are numbered from where
// its "." entry says the folder began, and are moved by the difference.
TEST_F(CompleteSearchTest, EntriesOfAFolderFoundElsewhereAreShiftedAndThoseBeforeClusterZeroDropped)
{
    CLogicalDisk disk;
    if (!OpenFixture("complete-fat32", disk))
        GTEST_SKIP() << "fixture image missing";

    const auto entry = [](const char* name11, uint8_t attributes, uint32_t cluster, uint32_t size) {
        std::vector<uint8_t> e(32, 0);
        std::copy_n(name11, 11, e.begin());
        e[11] = attributes;
        e[20] = static_cast<uint8_t>(cluster >> 16);
        e[21] = static_cast<uint8_t>(cluster >> 24);
        e[26] = static_cast<uint8_t>(cluster);
        e[27] = static_cast<uint8_t>(cluster >> 8);
        for (int i = 0; i < 4; ++i)
            e[28 + i] = static_cast<uint8_t>(size >> (8 * i));
        return e;
    };
    // Found at cluster 5000, it says it began at 5100: every entry moves 100 clusters down.
    std::vector<uint8_t> folder;
    for (const auto& e : {entry(".          ", 0x10, 5100, 0), entry("..         ", 0x10, 0, 0),
                          entry("MOVED   TXT", 0x20, 5150, 10), entry("GONE    TXT", 0x20, 60, 10),
                          entry("EMPTY   TXT", 0x20, 0, 0), entry("SUB        ", 0x10, 5200, 0)})
        folder.insert(folder.end(), e.begin(), e.end());
    folder.resize(LostFolderReadBytes, 0);

    CLostFolderTree tree(m_engine, disk, true);
    ASSERT_TRUE(
        tree.AddFolder(5000, folder.data(), folder.data(), static_cast<uint32_t>(folder.size()), false, 0));
    const FatFolderRebuild& rebuild = tree.Rebuild();
    ASSERT_EQ(rebuild.Folders.size(), 2u);
    const RebuiltFolder& rebuilt = rebuild.Folders[1];
    ASSERT_EQ(rebuilt.Files.size(), 2u);
    EXPECT_EQ(rebuilt.Files[0].Name, L"MOVED.TXT");
    EXPECT_EQ(rebuilt.Files[0].FirstCluster, 5050u);
    EXPECT_EQ(rebuilt.Files[1].Name, L"EMPTY.TXT");
    EXPECT_EQ(rebuilt.Files[1].FirstCluster, 0u);
    ASSERT_EQ(rebuilt.Children.size(), 1u);
    EXPECT_EQ(rebuilt.Children[0].Cluster, 5100u);
    EXPECT_EQ(rebuild.Folders[0].Children.size(), 1u); // hung in "[Lost Files]" for now

    // A volume's live root (which has no "." and ".." entries) keeps its entries where they point.
    CLostFolderTree rootTree(m_engine, disk, false);
    ASSERT_TRUE(rootTree.AddFolder(5000, nullptr, folder.data() + 64,
                                   static_cast<uint32_t>(folder.size() - 64), true, 0));
    const FatFolderRebuild& root = rootTree.Rebuild();
    EXPECT_EQ(root.Folders[1].Name, InternalRootFolderName);
    EXPECT_EQ(root.Folders[1].Files[0].FirstCluster, 5150u);
}

// A FAT16 root location is a sector number, which a found folder's cluster number may equal; the
// folder is still read as a folder, not as the root.
TEST_F(CompleteSearchTest, AFat16FolderAtTheRootsNumberIsReadAsAFolder)
{
    CLogicalDisk disk;
    if (!OpenFixture("complete-fat16", disk))
        GTEST_SKIP() << "fixture image missing";
    ASSERT_EQ(disk.FileSystem, FileSystemKind::FAT16);
    const uint32_t cluster = disk.RootLocation;
    std::vector<uint8_t> folder(LostFolderReadBytes, 0);
    const char* names[] = {".          ", "..         ", "INSIDE  TXT"};
    for (int i = 0; i < 3; ++i) {
        std::copy_n(names[i], 11, folder.begin() + 32 * i);
        folder[32 * i + 11] = i < 2 ? 0x10 : 0x20;
    }
    folder[26] = static_cast<uint8_t>(cluster);
    folder[27] = static_cast<uint8_t>(cluster >> 8);
    folder[64 + 26] = 9; // the file's first cluster
    folder[64 + 28] = 100;

    CLostFolderTree tree(m_engine, disk, false);
    ASSERT_TRUE(tree.AddFolder(cluster, folder.data(), folder.data(), static_cast<uint32_t>(folder.size()),
                               false, 0));
    const FatFolderRebuild& rebuild = tree.Rebuild();
    ASSERT_EQ(rebuild.Folders[1].Files.size(), 1u);
    EXPECT_EQ(rebuild.Folders[1].Files[0].Name, L"INSIDE.TXT");
    EXPECT_EQ(rebuild.Folders[1].Files[0].FirstCluster, 9u);
}

class RawPassBesideFastPass : public CompleteSearchTest,
                              public ::testing::WithParamInterface<std::pair<const char*, FileSystemKind>>
{
};

// The raw pass reads the volume while the fast pass runs. Here it has taken the volume's last block
// before the fast pass begins, so it meets every folder the walk will visit and every file the fast
// pass will claim first: on kinds-fat32 both live folders and every picture and archive (the raw
// pass's own finding there is an empty "[Lost Files]"), on complete-ntfs the deleted JPEG. The
// search still reports what the passes give one after the other, as in debug mode, and counts the
// same.
TEST_P(RawPassBesideFastPass, ReadsTheVolumeBeforeTheFastPassHasEndedAndReportsWhatThePassesInTurnGive)
{
    const auto [name, kind] = GetParam();
    if (!Select(name, kind))
        GTEST_SKIP() << "fixture image missing";
    // Debug mode keeps the passes in turn; the log need not be open for it.
    theLog.SetMode(OverwriteDebug);
    Run();
    theLog.SetMode(Disabled);
    const std::vector<std::string> inTurn = Listing();
    const auto counters = [this] {
        const SearchProgress& p = m_engine.Progress;
        return std::vector<uint32_t>{p.FilesFound, p.FoldersFound, p.FatFoldersFound};
    };
    const std::vector<uint32_t> inTurnCounters = counters();

    CLogicalDisk disk;
    ASSERT_TRUE(OpenFixture(name, disk));
    const ClusterGeometry geometry = ClusterGeometry::Of(disk);
    disk.Close();
    Hold lastBlockTaken;
    m_engine.RawPassBlockTaken = [&](uint64_t first, uint64_t bytes) {
        if (first + bytes >= geometry.ByteOf(geometry.End))
            lastBlockTaken.Release();
    };
    bool heldUntilTaken = false;
    m_engine.FastPassStarting = [&] { heldUntilTaken = lastBlockTaken.Wait(); };
    m_items.clear();
    Run();
    EXPECT_TRUE(heldUntilTaken);
    EXPECT_EQ(Listing(), inTurn);
    EXPECT_EQ(counters(), inTurnCounters);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RawPassBesideFastPass,
                         ::testing::Values(std::make_pair("kinds-fat32", FileSystemKind::FAT32),
                                           std::make_pair("complete-ntfs", FileSystemKind::NTFS)),
                         [](const auto& info) {
                             std::string name = info.param.first;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// A stop asked for while both passes run ends both: the raw pass, held in its first block, stops
// there, and nothing of it is reported.
TEST_F(CompleteSearchTest, ACancelWhileBothPassesRunEndsBoth)
{
    if (!Select("complete-fat32", FileSystemKind::FAT32))
        GTEST_SKIP() << "fixture image missing";
    Hold firstBlockTaken;
    Hold cancelled;
    int blocksTaken = 0;
    m_engine.RawPassBlockTaken = [&](uint64_t, uint64_t) {
        if (++blocksTaken == 1) {
            firstBlockTaken.Release();
            cancelled.Wait();
        }
    };
    m_engine.FastPassStarting = [&] {
        ASSERT_TRUE(firstBlockTaken.Wait());
        m_engine.Cancel();
        cancelled.Release();
    };
    Run();
    EXPECT_EQ(blocksTaken, 1);
    EXPECT_EQ(Find(L"[Lost Files]"), nullptr);
    EXPECT_EQ(m_engine.Progress.FilesFound.load(), 0u);
}

} // namespace
