// The file data reader: what it reads from real volumes (checked against the fixture manifests and
// The Sleuth Kit), and its thread's one-pending-request protocol.
#include <gtest/gtest.h>

#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "disk/FoundItem.h"
#include "disk/LogicalDisk.h"
#include "engine/SearchEngine.h"
#include "foundation/RegistrySettings.h"
#include "platform/TextEncoding.h"
#include "support/ExternalTool.h"
#include "support/Files.h"
#include "support/FixtureImages.h"
#include "support/ManifestPath.h"
#include "support/Md5.h"
#include "support/TestPaths.h"
#include "ui/main/preview/PreviewFixtures.h"
#include "ui/main/preview/reading/FileDataRead.h"
#include "ui/main/preview/reading/FileDataReader.h"

using ondrevo::test::FixtureImage;
using ondrevo::test::ManifestEntry;
using ondrevo::test::ManifestPathOf;
using ondrevo::test::ReadManifest;

namespace {

using preview_fixtures::VolumeImage;

std::string Md5Of(const FileDataResult& result)
{
    // A result without bytes is hashed as empty input, so a zero-length read compares against the
    // empty file's manifest checksum.
    return result.Data.Bytes ? ondrevo::test::Md5Hex(result.Data.Bytes->data(), result.Data.Bytes->size())
                             : ondrevo::test::Md5Hex("", 0);
}

// A deleted short name loses its first letter and short names come back in upper case: paths are
// compared without case and without the first letter of each part.
bool SameDeletedPath(const std::string& found, const std::string& row)
{
    // Lengths must match first, so the per-character loop can index both strings safely.
    if (found.size() != row.size())
        return false;
    // Characters compare without case; a mismatch is allowed only at index 0 or right after a '/'.
    // For example, "/_OTE.TXT" matches "/note.txt" because the mismatch at index 1 follows '/'.
    for (size_t i = 0; i < found.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(found[i])) !=
                std::toupper(static_cast<unsigned char>(row[i])) &&
            (i == 0 || row[i - 1] != '/'))
            return false;
    return true;
}

const ManifestEntry* DeletedRow(const std::vector<ManifestEntry>& manifest, const FoundItem& item)
{
    const std::string path = ManifestPathOf(item);
    // NTFS keeps deleted names whole, so its paths must match exactly; other file systems use the
    // looser comparison.
    const bool exact = item.TimeFormat == FileSystemKind::NTFS;
    // A row must be a deleted file of the same size as well as the same path; the first such row
    // is returned.
    for (const ManifestEntry& row : manifest)
        if (row.deleted && row.kind == "file" && row.size == item.Size &&
            (exact ? path == row.path : SameDeletedPath(path, row.path)))
            return &row;
    return nullptr;
}

const ManifestEntry* Row(const std::vector<ManifestEntry>& manifest, const std::string& path)
{
    for (const ManifestEntry& row : manifest)
        if (row.path == path)
            return &row;
    return nullptr;
}

// Deleted files as the engine's Fast Search finds them.
std::vector<FoundItem> DeletedItems(const std::filesystem::path& image, FileSystemKind kind,
                                    ScannedSourceList& sources)
{
    const auto dir = ondrevo::test::BuildScratchDir() /
                     ("reader-" + std::to_string(::getpid()) + "-" + std::to_string(static_cast<int>(kind)));
    std::filesystem::create_directories(dir);
    CRegistrySettings settings(dir / "settings.xml");
    settings.Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
    // Setting this preference to 0 makes the search report overwritten files too; the manifest's
    // "overwritten" tag then leaves them out of the checks.
    settings.SetDword(L"Options\\Preferences\\Search", L"Skip overwritten files", 0, true);
    SearchSelection selection;
    ResultSetList sets;
    selection.SelectedLogicalDisks.push_back(VolumeImage(image, kind));
    CSearchEngine engine(selection, sets, sources, settings);
    std::vector<FoundItem> items;
    // Progress is ignored; only file items are kept, copied by value, so they remain valid after
    // the engine and the settings folder are gone.
    engine.Run([](SearchProgress*) {},
               [&](ResultSet*, FoundItem* item) {
                   if (item && item->ItemKind == FoundItemKind::File)
                       items.push_back(*item);
               });
    // The settings folder is scratch space for this one search and is removed before returning.
    std::filesystem::remove_all(dir);
    return items;
}

TEST(FileDataRead, DeletedFilesOfFatAndNtfsReadAsTheyWere)
{
    for (const auto& [name, kind] :
         {std::pair{"fat16", FileSystemKind::FAT16}, std::pair{"ntfs", FileSystemKind::NTFS}}) {
        SCOPED_TRACE(name);
        const auto image = FixtureImage(name);
        // A missing image skips the whole test, including any image that has not been visited yet.
        if (image.empty())
            GTEST_SKIP() << "fixture image missing";
        ScannedSourceList sources;
        const std::vector<ManifestEntry> manifest = ReadManifest(name);
        int checked = 0;
        for (const FoundItem& item : DeletedItems(image, kind, sources)) {
            const ManifestEntry* row = DeletedRow(manifest, item);
            // Rows not found, overwritten rows, and fragmented rows outside NTFS are passed over;
            // only NTFS is expected to read a fragmented deleted file whole.
            if (!row || row->HasTag("overwritten") ||
                (row->HasTag("fragmented") && kind != FileSystemKind::NTFS))
                continue;
            DiskSource source;
            // SourceIndex refers to the list the search filled, which is why the same sources
            // object is passed to DeletedItems.
            ASSERT_TRUE(sources.Get(item.SourceIndex, source));
            const std::atomic<int32_t> cancel{0};
            const FileDataResult result = ReadFileData(FileDataRequest::Of(item, source), cancel);
            ASSERT_EQ(result.Status, 0) << row->path;
            EXPECT_EQ(result.Data.Length, static_cast<int32_t>(row->size)) << row->path;
            EXPECT_EQ(Md5Of(result), row->md5) << row->path;
            ++checked;
        }
        // At least three files must actually be read per image, so a failure to match any manifest
        // rows cannot pass unnoticed.
        EXPECT_GE(checked, 3);
    }
}

// Live NTFS files by their record numbers from The Sleuth Kit's fls: resident, compressed, sparse
// and fragmented data.
TEST(FileDataRead, LiveNtfsFilesOfEveryLayout)
{
    const auto image = FixtureImage("ntfs");
    if (image.empty() || !ondrevo::test::ToolAvailable("fls"))
        GTEST_SKIP() << "fixture image or fls missing";
    const auto listing = ondrevo::test::RunTool({"fls", "-r", "-p", "-u", image.string()});
    ASSERT_TRUE(listing.has_value());
    const std::vector<ManifestEntry> manifest = ReadManifest("ntfs");
    // Lines of regular files' data streams: "r/r 64-128-2:<tab>path".
    std::istringstream lines(*listing);
    std::string text;
    std::set<std::string> layouts;
    while (std::getline(lines, text)) {
        const size_t dash = text.find("-128-");
        const size_t tab = text.find(":\t");
        // Only lines that start "r/r " and carry both "-128-" and ":\t" are regular files' data
        // streams; directories and other lines are passed over.
        if (text.rfind("r/r ", 0) != 0 || dash == std::string::npos || tab == std::string::npos)
            continue;
        // From "r/r 64-128-2:\tpath", the text between index 4 and the dash is "64", the record
        // number.
        const std::string record = text.substr(4, dash - 4);
        const ManifestEntry* row = Row(manifest, "/" + text.substr(tab + 2));
        // Files above kPreviewReadLimit are skipped because they would come back as kTooLarge
        // rather than as bytes.
        if (!row || row->kind != "file" || row->deleted || row->size > kPreviewReadLimit)
            continue;
        FileDataRequest request;
        request.Size = row->size;
        request.MftRecord = std::stoull(record);
        request.Source = VolumeImage(image, FileSystemKind::NTFS);
        const std::atomic<int32_t> cancel{0};
        const FileDataResult result = ReadFileData(request, cancel);
        ASSERT_EQ(result.Status, 0) << row->path;
        EXPECT_EQ(Md5Of(result), row->md5) << row->path;
        for (const char* tag : {"resident", "compressed", "sparse", "fragmented"})
            if (row->HasTag(tag))
                layouts.insert(tag);
    }
    // All four layouts must have been read at least once, or the fixture did not exercise them.
    EXPECT_EQ(layouts.size(), 4u);
}

TEST(FileDataRead, LimitsAndFailures)
{
    const auto image = FixtureImage("fat16");
    if (image.empty())
        GTEST_SKIP() << "fixture image missing";
    const std::atomic<int32_t> cancel{0};
    FileDataRequest request;
    request.Source = VolumeImage(image, FileSystemKind::FAT16);
    // One byte past the limit gives the kTooLarge state with status 0, not a failure.
    request.Size = kPreviewReadLimit + 1;
    FileDataResult result = ReadFileData(request, cancel);
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Data.Length, PreviewData::kTooLarge);
    // A size of 2^32 does not fit in the 32-bit Length; it still gives kTooLarge.
    request.Size = uint64_t{1} << 32;
    EXPECT_EQ(ReadFileData(request, cancel).Data.Length, PreviewData::kTooLarge);
    // A zero size gives status 0 and Length 0 without reading from the volume.
    request.Size = 0;
    result = ReadFileData(request, cancel);
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Data.Length, 0);
    // A deleted file whose first cluster lies past the volume cannot be read.
    request.Size = 100;
    // Size stays 100 for this and the next request; only the cluster, the deleted flag and then
    // the image path change.
    request.FirstCluster = 0xFFFFFF;
    request.Deleted = true;
    EXPECT_EQ(ReadFileData(request, cancel).Status, -8);
    // With a missing image file the status turns to -2, which differs from the -8 for a cluster
    // past the end.
    request.Source.ImagePath = L"/nonexistent/volume.img";
    EXPECT_EQ(ReadFileData(request, cancel).Status, -2);
}

TEST(FileDataRead, WholeDiskItemsReadWholeSectors)
{
    const auto image = FixtureImage("physical");
    if (image.empty())
        GTEST_SKIP() << "fixture image missing";
    const auto rows = ReadManifest("physical");
    const ManifestEntry* jpeg = nullptr;
    for (const ManifestEntry& row : rows)
        if (row.kind == "content" && row.volume == 0)
            jpeg = &row;
    ASSERT_NE(jpeg, nullptr);
    FileDataRequest request;
    request.Source.Kind = DiskSourceKind::PhysicalDiskImage;
    request.Source.ImagePath = image.wstring();
    request.Source.Size = std::filesystem::file_size(image);
    request.FirstCluster = std::stoull(jpeg->TagValue("start"));
    const std::atomic<int32_t> cancel{0};
    request.Size = 1;
    FileDataResult result = ReadFileData(request, cancel);
    ASSERT_EQ(result.Status, 0);
    // A one-byte item is read as a whole 512-byte sector; the first byte is 0xFF, as JPEG data
    // begins with a 0xFF marker.
    EXPECT_EQ(result.Data.Length, 512) << "one byte reads its whole sector";
    EXPECT_EQ((*result.Data.Bytes)[0], 0xFF);
    request.Size = 1024;
    // 1024 bytes is a whole number of sectors, so the length comes back unchanged.
    EXPECT_EQ(ReadFileData(request, cancel).Data.Length, 1024);
}

std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    // Each byte depends on its index and the seed, so the files differ from one another and a
    // cluster read from the wrong place shows up as a mismatch.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 2654435761u + seed) >> 13);
    return bytes;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    // Binary mode keeps the bytes exactly as written, with no line-ending translation.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A root folder entry of a FAT16 volume image by its 8.3 name ("?" matches a deleted entry's
// first byte): its first cluster and size.
bool RootEntry(const std::vector<uint8_t>& image, const CLogicalDisk& disk, const std::string& name,
               FileDataRequest& request)
{
    // The root folder begins RootLocation sectors into the volume, and its entries are 32 bytes
    // each; the loop stays within both the root region and the image.
    const uint64_t root = uint64_t(disk.RootLocation) * disk.SectorSize;
    for (uint64_t at = root; at + 32 <= root + uint64_t(disk.RootEntryCount) * 32 && at + 32 <= image.size();
         at += 32) {
        bool same = true;
        for (size_t i = 0; i < 11; ++i)
            same = same && (name[i] == '?' || image[at + i] == static_cast<uint8_t>(name[i]));
        // An attribute byte of 0x0F marks a FAT long-name entry, which holds no cluster or size
        // and is skipped.
        if (same && image[at + 11] != 0x0F) {
            // The first cluster is the little-endian 16-bit value at offsets 26–27, and the size
            // is the 32-bit value at offsets 28–31, as the FAT directory entry lays them out.
            request.FirstCluster = image[at + 26] | image[at + 27] << 8;
            request.Size =
                image[at + 28] | image[at + 29] << 8 | image[at + 30] << 16 | uint32_t(image[at + 31]) << 24;
            // In FAT a first name byte of 0xE5 marks a deleted entry, which is why a '?' stands in
            // for that byte when matching.
            request.Deleted = image[at] == 0xE5;
            return true;
        }
    }
    return false;
}

// Files of several read pieces on a FAT16 volume of 512-byte clusters made by mkfs.fat and mtools:
// BIG.BIN fills the holes that deleted files left, so its chain jumps within and across pieces;
// GONE.BIN is deleted from one run of clusters; the volume itself is read as a whole disk's item.
// Each reads as its bytes, and the progress ends at the length read.
TEST(FileDataRead, FilesOfManyPiecesReadWhole)
{
    for (const char* tool : {"mkfs.fat", "mcopy", "mdel"})
        if (!ondrevo::test::ToolAvailable(tool))
            GTEST_SKIP() << tool << " missing";
    ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
    const auto dir = ondrevo::test::BuildScratchDir() / ("pieces-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto image = dir / "vol.img";
    // -F 16 makes FAT16, -s 1 gives one 512-byte sector per cluster, and 8192 one-KiB blocks make
    // an 8 MiB volume.
    ASSERT_TRUE(ondrevo::test::RunTool({"mkfs.fat", "-C", "-F", "16", "-s", "1", image.string(), "8192"}));
    const auto copy = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        WriteBytes(dir / name, bytes);
        return ondrevo::test::RunTool({"mcopy", "-i", image.string(), (dir / name).string(), "::" + name})
            .has_value();
    };
    // KEEP and HOLE files alternate; deleting the HOLE files leaves four gaps of 90000, 95000,
    // 100000 and 105000 bytes between the kept ones.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(copy("KEEP" + std::to_string(i) + ".BIN", Pattern(70000, i)));
        ASSERT_TRUE(copy("HOLE" + std::to_string(i) + ".BIN", Pattern(90000 + 5000 * i, i)));
    }
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(
            ondrevo::test::RunTool({"mdel", "-i", image.string(), "::HOLE" + std::to_string(i) + ".BIN"}));
    // The 700001 bytes need 1368 clusters, more than the 390000 bytes of the holes, so BIG's chain
    // runs through every hole and beyond; the final byte puts only one byte in its last cluster.
    const std::vector<uint8_t> big = Pattern(700001, 7);
    const std::vector<uint8_t> gone = Pattern(600000, 9);
    ASSERT_TRUE(copy("BIG.BIN", big));
    ASSERT_TRUE(copy("GONE.BIN", gone));
    ASSERT_TRUE(ondrevo::test::RunTool({"mdel", "-i", image.string(), "::GONE.BIN"}));

    const DiskSource volume = VolumeImage(image, FileSystemKind::FAT16);
    CLogicalDisk disk;
    ASSERT_EQ(disk.Open(volume), 0);
    const std::vector<uint8_t> bytes = ondrevo::test::FileData(image);
    FileDataRequest bigRequest;
    FileDataRequest goneRequest;
    bigRequest.Source = goneRequest.Source = volume;
    ASSERT_TRUE(RootEntry(bytes, disk, "BIG     BIN", bigRequest));
    ASSERT_TRUE(RootEntry(bytes, disk, "?ONE    BIN", goneRequest));
    ASSERT_TRUE(goneRequest.Deleted);
    FileDataRequest wholeDisk;
    wholeDisk.Size = 1000000;
    // For a whole disk's item FirstCluster is a sector number, so the expected bytes start at 3 ×
    // 512 in the image.
    wholeDisk.FirstCluster = 3;
    wholeDisk.Source.Kind = DiskSourceKind::PhysicalDiskImage;
    wholeDisk.Source.ImagePath = image.wstring();
    wholeDisk.Source.Size = bytes.size();
    // 1000000 bytes round up to 1954 whole sectors, which is 1000448 bytes, as the sector-size
    // test above also shows.
    const std::vector<uint8_t> sectors(bytes.begin() + 3 * 512, bytes.begin() + 3 * 512 + 1000448);

    const struct
    {
        const char* name;
        const FileDataRequest& request;
        const std::vector<uint8_t>& expected;
    } cases[] = {{"chain", bigRequest, big},
                 {"deleted clusters", goneRequest, gone},
                 {"whole disk", wholeDisk, sectors}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::atomic<int32_t> cancel{0};
        FileDataProgress progress;
        const FileDataResult result = ReadFileData(c.request, cancel, &progress);
        ASSERT_EQ(result.Status, 0);
        ASSERT_TRUE(result.Data.Bytes);
        EXPECT_TRUE(*result.Data.Bytes == c.expected);
        // Total and Done are both expected to end at the length read, including the rounded-up
        // length of the whole-disk case.
        EXPECT_EQ(progress.Total.load(), c.expected.size());
        EXPECT_EQ(progress.Done.load(), c.expected.size());
    }
    std::filesystem::remove_all(dir);
}

// A read that waits until it is released or cancelled, recording what it was asked for.
struct ScriptedReads
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint64_t> started;
    bool released = false;

    // The lock is held except while wait_for sleeps, so started and released are only touched
    // under it.
    FileDataResult Read(const FileDataRequest& request, const std::atomic<int32_t>& cancel)
    {
        std::unique_lock<std::mutex> guard(lock);
        // Each request is recorded by its size, which is how the tests tell requests apart.
        started.push_back(request.Size);
        changed.notify_all();
        // The reader cancels by its flag alone, so the wait looks at it now and then.
        while (
            !changed.wait_for(guard, std::chrono::milliseconds(2), [&] { return released || cancel != 0; })) {
        }
        return {0, PreviewData::Of(std::vector<uint8_t>(request.Size, 1))};
    }
    // Wakes on every notify from Read and waits until at least count reads have begun.
    void WaitForStarts(size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return started.size() >= count; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
        changed.notify_all();
    }
};

FileDataRequest OfSize(uint64_t size)
{
    FileDataRequest request;
    request.Size = size;
    return request;
}

// While read 1 runs, requests 2 to 4 are refused with -2; only the last one, 4, runs after read 1
// is cancelled, and it alone reports.
TEST(FileDataReader, QuickSelectionsPreviewOnlyTheLast)
{
    ScriptedReads reads;
    std::mutex lock;
    std::vector<uint64_t> reported;
    int loadingOn = 0, loadingOff = 0;
    {
        CFileDataReader reader(
            [&](bool on) {
                std::lock_guard<std::mutex> guard(lock);
                (on ? loadingOn : loadingOff)++;
            },
            [&](const FileDataRequest& request, const FileDataResult& result) {
                std::lock_guard<std::mutex> guard(lock);
                EXPECT_EQ(result.Data.Length, static_cast<int32_t>(request.Size));
                reported.push_back(request.Size);
            },
            [&](const FileDataRequest& request, const std::atomic<int32_t>& cancel, FileDataProgress*) {
                return reads.Read(request, cancel);
            });
        EXPECT_EQ(reader.StartReadFileInfo(OfSize(1)), 0);
        reads.WaitForStarts(1);
        EXPECT_EQ(reader.StartReadFileInfo(OfSize(2)), -2);
        EXPECT_EQ(reader.StartReadFileInfo(OfSize(3)), -2);
        EXPECT_EQ(reader.StartReadFileInfo(OfSize(4)), -2);
        // The second start shows the reader has cancelled read 1 and picked up request 4; Release
        // then lets read 4 finish.
        reads.WaitForStarts(2);
        reads.Release();
        // The reader is destroyed only once its thread is idle, so read 4's report has been
        // delivered.
        while (reader.IsRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The callbacks ran on the reader's thread; taking the lock here makes sure their writes are
    // seen before the checks.
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(reads.started, (std::vector<uint64_t>{1, 4}));
    EXPECT_EQ(reported, (std::vector<uint64_t>{4})) << "a cancelled read reports nothing";
    // Loading is switched on for each of the two reads but off only once, at the end.
    EXPECT_EQ(loadingOn, 2);
    EXPECT_EQ(loadingOff, 1);
}

TEST(FileDataReader, ClosingDuringAReadNeitherWaitsForeverNorReports)
{
    ScriptedReads reads;
    std::atomic<int> reports{0};
    auto reader = std::make_unique<CFileDataReader>(
        [](bool) {}, [&](const FileDataRequest&, const FileDataResult&) { ++reports; },
        [&](const FileDataRequest& request, const std::atomic<int32_t>& cancel, FileDataProgress*) {
            return reads.Read(request, cancel);
        });
    reader->StartReadFileInfo(OfSize(8));
    reads.WaitForStarts(1);
    reader->StartReadFileInfo(OfSize(9)); // pending, dropped by the close
    reader.reset();                       // cancels, drops the pending request, waits
    EXPECT_EQ(reports.load(), 0);
    // Only read 8 began; the pending request 9 was never read.
    EXPECT_EQ(reads.started.size(), 1u);
}

TEST(FileDataReader, ReadsOneRequestAfterAnother)
{
    std::atomic<int> reports{0};
    CFileDataReader reader(
        [](bool) {}, [&](const FileDataRequest&, const FileDataResult&) { ++reports; },
        [](const FileDataRequest& request, const std::atomic<int32_t>&, FileDataProgress*) {
            return FileDataResult{0, PreviewData::Of(std::vector<uint8_t>(request.Size))};
        });
    // Each request is waited for before the next, so none replaces another and all 20 report,
    // including the zero-size one.
    for (int i = 0; i < 20; ++i) {
        reader.StartReadFileInfo(OfSize(static_cast<uint64_t>(i)));
        while (reader.IsRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(reports.load(), 20);
}

} // namespace
