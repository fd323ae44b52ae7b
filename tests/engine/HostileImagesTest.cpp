// Volume images altered in the shape a damaged disk can hold, searched and recovered through the
// engine: a boot sector or a "$Bitmap" that claims another size than the volume holds, free space
// strewn with picture headers, a run list that reaches past any volume, a FAT volume cut short. The
// searches end with what the volume holds, rate files by what the source holds, and the undelete
// writes no file of zeros and no part of a file that is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "PrivateEngineTest.h"
#include "ScopedTmpfs.h"
#include "disk/LogicalDisk.h"
#include "engine/UndeleteWriter.h"
#include "filesystems/MFTEntry.h"
#include "foundation/LogFile.h"
#include "platform/TextEncoding.h"
#include "support/Files.h"
#include "support/FixtureImages.h"
#include "support/ManifestPath.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using ondrevo::test::BytesReadByTheProcess;
using ondrevo::test::FileBytes;
using ondrevo::test::Md5OfBytes;

namespace {

std::string Le(uint64_t value, size_t bytes)
{
    std::string out(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<char>(value >> (8 * i));
    return out;
}

uint64_t LeAt(const std::string& data, size_t at, size_t bytes)
{
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(static_cast<uint8_t>(data.at(at + i))) << (8 * i);
    return value;
}

void Patch(const fs::path& image, uint64_t position, const std::string& bytes)
{
    std::fstream out(image, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(position));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << image;
}

bool OpenImage(const fs::path& image, CLogicalDisk& disk)
{
    return disk.Open(VolumeImageSource(image)) == 0;
}

// Where byte offset of record lies in the image: the fixtures' $MFT begins with its first run.
uint64_t RecordPosition(CLogicalDisk& disk, uint64_t record)
{
    std::vector<uint8_t> raw(disk.MftRecordSize);
    disk.ReadMFTEntry(raw.data(), 0, false);
    const std::vector<NtfsRun>& runs = dynamic_cast<CMFTEntry&>(*disk.MftEntry).GetDataRuns();
    return static_cast<uint64_t>(runs.at(1).Delta) * disk.SectorsPerCluster * disk.SectorSize +
           record * disk.MftRecordSize;
}

// The unnamed $DATA attribute of a record.
MftAttribute DataAttribute(CLogicalDisk& disk, uint64_t record)
{
    std::vector<uint8_t> raw(disk.MftRecordSize);
    CMFTEntry entry(&disk);
    if (disk.ReadMFTEntry(raw.data(), record, false) != 0 || entry.Parse(raw.data(), record, false) != 0)
        throw std::runtime_error("record " + std::to_string(record) + " unreadable");
    for (const MftAttribute& attribute : entry.Attributes())
        if (attribute.Type == AttrData && attribute.NameLength == 0)
            return attribute;
    throw std::runtime_error("record " + std::to_string(record) + " has no $DATA");
}

std::string Status(const FoundItem& item)
{
    return std::to_string(static_cast<int>(item.Status));
}

class HostileImagesTest : public PrivateEngineTest
{
protected:
    HostileImagesTest() : PrivateEngineTest("hostile")
    {
        theLog.Open((m_dir / "run.log").wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"a", L"b", L"c", L"d");
    }
    ~HostileImagesTest() override
    {
        theLog.Close();
        if (HasFailure())
            std::cout << "--- log ---\n" << Log() << "---\n";
    }

    std::string Log() const { return FileBytes(m_dir / "run.log"); }

    // Both skip preferences on (as they come) or off.
    void SetSkipping(uint32_t on)
    {
        SetPreference(L"Skip overwritten files", on);
        SetPreference(L"Skip files with overwritten first cluster", on);
    }

    // A copy of a fixture image in the test's folder; empty when the fixture is missing.
    fs::path Copy(const std::string& fixture, const std::string& name)
    {
        const fs::path source = ondrevo::test::FixtureImage(fixture);
        if (source.empty())
            return {};
        const fs::path copy = m_dir / name;
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        return copy;
    }

    // Runs a volume script of tests/fixtures/formats writing volumes of mib MiB into the test's folder;
    // false when it cannot run here (no mkfs.fat).
    bool MakeVolumes(const char* script, int mib)
    {
        if (std::system("command -v mkfs.fat > /dev/null 2>&1") != 0)
            return false;
        const fs::path path = ondrevo::test::SourceDir() / "tests" / "fixtures" / "formats" / script;
        const std::string command = "python3 '" + path.string() + "' '" + m_dir.string() + "' " +
                                    std::to_string(mib) + " >> '" + (m_dir / "make.log").string() + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << FileBytes(m_dir / "make.log");
        return true;
    }

    // One search of one volume image; the items it reported, by their path below the source.
    std::map<std::wstring, FoundItem> Search(const fs::path& image, FileSystemKind kind, SearchMethod method)
    {
        m_selection.SelectedLogicalDisks.clear();
        m_selection.CurrentSearchMethod = method;
        SelectVolumePath(image, kind);
        std::map<std::wstring, FoundItem> items;
        RunAndKeep([&](const FoundItem& item) { items[ondrevo::test::PathBelowSource(item)] = item; });
        return items;
    }

    // Undeletes the newest run's items of that name into a fresh result folder; the writer's result.
    int Undelete(const std::wstring& name, const fs::path& result)
    {
        fs::create_directories(result);
        for (const auto& entry : fs::directory_iterator(result))
            fs::remove_all(entry.path());
        m_settings.SetString(L"Options\\Last Settings", L"Result Folder", result.wstring() + L"/", false);
        const uint32_t count = SelectOnly(name);
        EXPECT_EQ(count, 1u) << ondrevo::WideToUtf8(name);
        CUndeleteWriter writer(m_resultSets, m_sources, m_settings);
        return writer.Run(nullptr, count, 0);
    }

    // A copy of the FAT32 fixture whose deleted "?RAGDEL.BIN" (2,560 bytes, 5 clusters) is moved to
    // free clusters half way through the volume and its deleted "?ONE.TXT" 100 clusters further on,
    // then cut after the first two clusters of the first. The items of a Fast Search over the image
    // before the cut, the first file (straddling the cut), the second (past it) and the first
    // cluster the image no longer holds.
    struct CutVolume
    {
        fs::path Image;
        std::map<std::wstring, FoundItem> Whole;
        FoundItem Straddling, Past;
        uint64_t CutCluster = 0;
    };
    CutVolume CutFat32()
    {
        CutVolume cut;
        const fs::path image = Copy("fat32", "fat32-cut.img");
        if (image.empty())
            return cut;
        auto& whole = cut.Whole;
        auto& straddling = cut.Straddling;
        auto& past = cut.Past;
        auto& cutCluster = cut.CutCluster;
        CLogicalDisk disk;
        EXPECT_TRUE(OpenImage(image, disk));
        const uint64_t sectorBytes = disk.SectorSize;
        const uint64_t firstCluster =
            (disk.Size / sectorBytes - disk.FirstDataSector) / disk.SectorsPerCluster / 2;
        // The deleted short-name entries, in the folders' clusters at the start of the data area.
        const std::string bytes = FileBytes(image);
        const auto moveEntry = [&](const std::string& name, uint64_t cluster) {
            for (uint64_t at = disk.FirstDataSector * sectorBytes;
                 at < disk.FirstDataSector * sectorBytes + (1 << 20); at += 32) {
                if (static_cast<uint8_t>(bytes[at]) == 0xE5 && bytes.compare(at + 1, 10, name) == 0) {
                    Patch(image, at + 0x14, Le(cluster >> 16, 2));
                    Patch(image, at + 0x1A, Le(cluster & 0xFFFF, 2));
                    return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(moveEntry("RAGDEL BIN", firstCluster));
        EXPECT_TRUE(moveEntry("ONE    TXT", firstCluster + 100));
        cutCluster = firstCluster + 2;
        const uint64_t cutBytes =
            (disk.FirstDataSector + (cutCluster - 2) * disk.SectorsPerCluster) * sectorBytes;
        disk.Close();
        whole = Search(image, FileSystemKind::FAT32, SearchMethod::Fast);
        for (const auto& [path, item] : whole) {
            if (item.FirstCluster == firstCluster)
                straddling = item;
            if (item.FirstCluster == firstCluster + 100)
                past = item;
        }
        EXPECT_EQ(straddling.Size, 2560u);
        EXPECT_EQ(straddling.Status, RecoveryStatus::VeryGood);
        EXPECT_EQ(past.Status, RecoveryStatus::VeryGood);
        fs::resize_file(image, cutBytes);
        cut.Image = image;
        return cut;
    }

    // Every regular file below folder.
    static std::vector<fs::path> FilesBelow(const fs::path& folder)
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        return files;
    }
};

// Complete Searches of images that once kept a search going for minutes: each ends with the items
// of the volume it holds, listed as over the untouched image.
TEST_F(HostileImagesTest, CompleteSearchesOfCraftedImagesEndWithWhatTheVolumeHolds)
{
    struct Case
    {
        const char* what;
        const char* fixture;
        FileSystemKind kind;
        // Alters the image; before holds what a search of the untouched one found.
        std::function<void(const fs::path&, const std::map<std::wstring, FoundItem>& before)> craft;
        std::function<void(const std::map<std::wstring, FoundItem>&)> check;
    };
    const std::string gifHeader("GIF89a\x01\0\x01\0\0\0\0", 13);
    uint64_t headers = 0;
    const auto claimSectors = [](uint64_t sectors) {
        return [sectors](const fs::path& image, const std::map<std::wstring, FoundItem>&) {
            Patch(image, 0x28, Le(sectors, 8));
            // The volume opens cut to what the image holds, and says so.
            CLogicalDisk disk;
            ASSERT_TRUE(OpenImage(image, disk));
            EXPECT_EQ(disk.Size, fs::file_size(image));
            EXPECT_EQ(disk.ClusterCount, fs::file_size(image) / (disk.SectorsPerCluster * disk.SectorSize));
        };
    };
    const Case cases[] = {
        {"a GIF header at the start of every free cluster", "fat16", FileSystemKind::FAT16,
         [&](const fs::path& image, const std::map<std::wstring, FoundItem>& before) {
             // Not where the volume's own files and folders begin: deleted folders would be lost.
             std::set<uint64_t> known;
             for (const auto& [path, item] : before)
                 known.insert(item.FirstCluster);
             CLogicalDisk disk;
             ASSERT_TRUE(OpenImage(image, disk));
             ASSERT_EQ(disk.ReadFAT(), 0);
             const uint64_t clusterBytes = uint64_t(disk.SectorsPerCluster) * disk.SectorSize;
             const uint64_t last =
                 (disk.Size / disk.SectorSize - disk.FirstDataSector) / disk.SectorsPerCluster + 1;
             std::fstream out(image, std::ios::in | std::ios::out | std::ios::binary);
             for (uint64_t cluster = 2; cluster <= last; ++cluster) {
                 if (disk.FatCopy1[cluster * 2] != 0 || disk.FatCopy1[cluster * 2 + 1] != 0 ||
                     known.count(cluster) != 0)
                     continue;
                 out.seekp(static_cast<std::streamoff>(disk.FirstDataSector * disk.SectorSize +
                                                       (cluster - 2) * clusterBytes));
                 out.write(gifHeader.data(), static_cast<std::streamsize>(gifHeader.size()));
                 ++headers;
             }
             ASSERT_GT(headers, 1000u);
         },
         [&](const std::map<std::wstring, FoundItem>& items) {
             uint64_t gifs = 0;
             for (const auto& [path, item] : items) {
                 if (item.Extension != L"gif" || item.MftRecord != 0 || item.IsFolder)
                     continue;
                 ++gifs;
                 // Each ends where its blocks do, at the free space behind its header.
                 EXPECT_EQ(item.Size, gifHeader.size()) << ondrevo::WideToUtf8(path);
             }
             EXPECT_EQ(gifs, headers);
         }},
        {"a boot sector that claims 2^32 sectors",
         "ntfs",
         FileSystemKind::NTFS,
         claimSectors(1ull << 32),
         {}},
        {"a boot sector that claims 2^40 sectors",
         "ntfs",
         FileSystemKind::NTFS,
         claimSectors(1ull << 40),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path plain = Copy(c.fixture, std::string("plain-") + c.fixture + ".img");
        if (plain.empty())
            GTEST_SKIP() << "fixture image missing";
        const auto before = Search(plain, c.kind, SearchMethod::Complete);
        const fs::path crafted = Copy(c.fixture, std::string("crafted-") + c.fixture + ".img");
        c.craft(crafted, before);
        if (HasFatalFailure())
            return;
        const auto after = Search(crafted, c.kind, SearchMethod::Complete);
        // What the volume's structures list is listed as ever, rated as ever.
        for (const auto& [path, item] : before) {
            if (item.MftRecord == 0 && item.ItemKind == FoundItemKind::File &&
                c.kind == FileSystemKind::FAT16 && path.find(L"[Lost Files]") != std::wstring::npos)
                continue; // what the raw pass finds is what the headers made of the free space
            const auto found = after.find(path);
            ASSERT_NE(found, after.end()) << ondrevo::WideToUtf8(path);
            EXPECT_EQ(Status(found->second), Status(item)) << ondrevo::WideToUtf8(path);
            EXPECT_EQ(found->second.Size, item.Size) << ondrevo::WideToUtf8(path);
        }
        if (c.check)
            c.check(after);
    }
    EXPECT_NE(Log().find("the volume is cut to them"), std::string::npos);
}

// FAT16 volumes whose every data sector begins a picture whose blocks run on through the sectors
// after it, so that the walk from every header joins one chain (tests/fixtures/formats/
// make-chain-volumes.py), and the control whose pictures end in their own sector. The raw pass lists
// a file at every sector, each sized through the chain to the volume's end (or, when its walk lands
// right on the end of its view, to the default size), and the control's files to their own sector.
TEST_F(HostileImagesTest, PicturesWhoseBlocksRunOnThroughEveryHeaderAreSizedToTheVolumeEnd)
{
    if (!MakeVolumes("make-chain-volumes.py", 3))
        GTEST_SKIP() << "mkfs.fat is not installed";
    ASSERT_FALSE(HasFailure());
    struct Case
    {
        const char* image;
        const wchar_t* extension;
        uint32_t ownSize; // 0: each file runs on to the volume's end
        // Files before the middle reach a scan without an end marker there: not determined.
        bool scanInTheMiddle;
    };
    const Case cases[] = {
        {"gif-chain-3mib.img", L"gif", 0, false},
        {"jpeg-chain-3mib.img", L"jpg", 0, false},
        {"jpeg-scan-chain-3mib.img", L"jpg", 0, true},
        {"gif-own-sector-3mib.img", L"gif", 498, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const fs::path image = m_dir / c.image;
        const uint64_t imageBytes = fs::file_size(image);
        uint64_t firstData = 0;
        {
            CLogicalDisk disk;
            ASSERT_TRUE(OpenImage(image, disk));
            ASSERT_EQ(disk.SectorsPerCluster, 1u);
            firstData = disk.FirstDataSector;
        }
        uint64_t files = 0, defaulted = 0;
        const uint64_t before = BytesReadByTheProcess();
        const auto found = Search(image, FileSystemKind::FAT16, SearchMethod::Complete);
        // The walks of all the headers read about the volume, not each the part of it they share.
        EXPECT_LT(BytesReadByTheProcess() - before, 4 * imageBytes);
        for (const auto& [path, item] : found) {
            if (item.IsFolder)
                continue;
            ++files;
            const std::string name = ondrevo::WideToUtf8(path);
            EXPECT_EQ(item.Extension, c.extension) << name;
            const uint64_t toTheEnd = imageBytes - (firstData + item.FirstCluster - 2) * 512;
            const uint64_t middle = (imageBytes / 512 - firstData) / 2 + 2;
            if (c.scanInTheMiddle && item.FirstCluster <= middle) {
                EXPECT_EQ(item.Size, std::min<uint64_t>(1 << 20, toTheEnd)) << name;
            } else if (c.ownSize != 0) {
                EXPECT_EQ(item.Size, c.ownSize) << name;
            } else if (item.Size != toTheEnd) {
                EXPECT_EQ(item.Size, std::min<uint64_t>(1 << 20, toTheEnd)) << name;
                ++defaulted;
            }
        }
        EXPECT_EQ(files, imageBytes / 512 - firstData);
        EXPECT_LT(defaulted * 100, files);
    }
}

// Volumes whose headers' walks all reach one far place (make-size-walk-volumes.py): GIF comments that
// run through every header of the first half to one long image, JPEG scans that all end at one long
// run of padding; and volumes whose every header's walk jumps far on from header to header
// (make-chain-volumes.py: QuickTime atoms and ZIP members of 300 KiB, JPEG segments of 64 KiB). The
// walk from each header reads its own bytes and the places it lands on: the search reads about the
// volume, not the stretch up to each place, nor each place once per header.
TEST_F(HostileImagesTest, WalksOfManyHeadersThatMeetFarOnReadTheVolumeAboutOnce)
{
    if (!MakeVolumes("make-size-walk-volumes.py", 4) || !MakeVolumes("make-chain-volumes.py", 4))
        GTEST_SKIP() << "mkfs.fat is not installed";
    ASSERT_FALSE(HasFailure());
    for (const char* name : {"gif-image-chain-4mib.img", "jpeg-scans-to-padding-4mib.img",
                             "mov-far-chain-4mib.img", "jpeg-far-chain-4mib.img", "zip-far-chain-4mib.img"}) {
        SCOPED_TRACE(name);
        const fs::path image = m_dir / name;
        const uint64_t before = BytesReadByTheProcess();
        const auto found = Search(image, FileSystemKind::FAT16, SearchMethod::Complete);
        EXPECT_LT(BytesReadByTheProcess() - before, 3 * fs::file_size(image));
        EXPECT_GT(found.size(), 4000u);
    }
}

// Files are rated by what the source holds: the clusters that a "$Bitmap" cut short leaves out may be
// free or not (Unknown, so "Skip overwritten files" keeps the file), and the clusters past the end of
// a FAT volume cut short hold nothing of a file, whatever its table says of them.
TEST_F(HostileImagesTest, FilesAreRatedByWhatTheSourceHolds)
{
    // NTFS, with the skip preferences as they come.
    SetSkipping(1);
    const fs::path ntfs = Copy("ntfs", "ntfs-bitmap.img");
    if (ntfs.empty())
        GTEST_SKIP() << "fixture image missing";
    const auto whole = Search(ntfs, FileSystemKind::NTFS, SearchMethod::Fast);
    const FoundItem* furthest = nullptr;
    for (const auto& [path, item] : whole)
        if (item.Deleted && !item.IsFolder &&
            (furthest == nullptr || item.FirstCluster > furthest->FirstCluster))
            furthest = &item;
    ASSERT_NE(furthest, nullptr);
    // $Bitmap (record 6) states a size that ends before that file's first cluster.
    const uint64_t bitmapBytes = furthest->FirstCluster / 64 * 8;
    ASSERT_GT(bitmapBytes, 0u);
    {
        CLogicalDisk disk;
        ASSERT_TRUE(OpenImage(ntfs, disk));
        const uint64_t at = RecordPosition(disk, 6) + DataAttribute(disk, 6).Offset;
        Patch(ntfs, at + 0x30, Le(bitmapBytes, 8));
        Patch(ntfs, at + 0x38, Le(bitmapBytes, 8));
    }
    const auto shortBitmap = Search(ntfs, FileSystemKind::NTFS, SearchMethod::Fast);
    for (const auto& [path, item] : whole) {
        const auto found = shortBitmap.find(path);
        ASSERT_NE(found, shortBitmap.end()) << ondrevo::WideToUtf8(path);
        if (found->second.Status != item.Status) {
            EXPECT_EQ(found->second.Status, RecoveryStatus::Unknown) << ondrevo::WideToUtf8(path);
        }
    }
    EXPECT_EQ(shortBitmap.at(ondrevo::test::PathBelowSource(*furthest)).Status, RecoveryStatus::Unknown);

    // FAT32 cut inside a file.
    SetSkipping(0);
    const CutVolume fat = CutFat32();
    ASSERT_FALSE(fat.Image.empty());
    const auto& [image, fatWhole, straddling, past, cutCluster] = fat;
    const auto cut = Search(image, FileSystemKind::FAT32, SearchMethod::Fast);
    ASSERT_EQ(cutCluster, straddling.FirstCluster + 2);
    ASSERT_EQ(cut.size(), fatWhole.size());
    for (const auto& [path, item] : cut) {
        const std::string name = ondrevo::WideToUtf8(path);
        if (item.FirstCluster == past.FirstCluster)
            EXPECT_EQ(item.Status, RecoveryStatus::Overwritten) << name; // nothing of it is held
        else if (item.FirstCluster == straddling.FirstCluster)
            EXPECT_EQ(item.Status, RecoveryStatus::Poor) << name; // 2 clusters of 5
        else
            EXPECT_EQ(item.Status, fatWhole.at(path).Status) << name;
    }
}

// The undelete of a file whose data the source does not hold whole: a run list that reaches past any
// volume after its first run, under a size that needs more, or a deleted FAT file that runs past the
// end of its volume. What the source holds is written, no zeros stand for the rest, the file counts
// as one with unreadable parts and the log says why; a file of which nothing is held leaves none.
TEST_F(HostileImagesTest, FilesTheSourceHoldsInPartKeepOnlyWhatItHolds)
{
    SetSkipping(0);
    const fs::path ntfs = Copy("ntfs", "ntfs-runs.img");
    if (ntfs.empty())
        GTEST_SKIP() << "fixture image missing";
    const std::wstring name = L"deleted big.bin";
    const auto row = ondrevo::test::ReadManifest("ntfs");
    const auto big =
        std::find_if(row.begin(), row.end(), [](const auto& e) { return e.path == "/deleted big.bin"; });
    ASSERT_NE(big, row.end());
    uint64_t record = 0;
    for (const auto& [path, item] : Search(ntfs, FileSystemKind::NTFS, SearchMethod::Fast))
        if (item.Name == name)
            record = item.MftRecord;
    ASSERT_NE(record, 0u);

    // After the file's own run: a sparse run of 2^64 - 1 clusters, in room the record has free.
    uint64_t sizeField = 0;
    uint64_t sparseLength = 0;
    uint64_t mapped = 0;
    {
        CLogicalDisk disk;
        ASSERT_TRUE(OpenImage(ntfs, disk));
        const MftAttribute data = DataAttribute(disk, record);
        const uint64_t recordAt = RecordPosition(disk, record);
        std::string raw = FileBytes(ntfs).substr(recordAt, disk.MftRecordSize);
        ASSERT_EQ(LeAt(raw, data.Offset + data.Length, 4), 0xFFFFFFFFu) << "$DATA ends the record";
        const size_t runs = data.Offset + data.RunListOffset;
        const uint8_t header = static_cast<uint8_t>(raw[runs]);
        const size_t firstRun = 1 + (header & 0x0F) + (header >> 4);
        mapped = LeAt(raw, runs + 1, header & 0x0F) * disk.SectorsPerCluster * disk.SectorSize;
        ASSERT_EQ(raw[runs + firstRun], '\0') << "one run";
        std::string list = raw.substr(runs, firstRun) + '\x08' + std::string(8, '\xFF') + '\0';
        list.resize((list.size() + 7) / 8 * 8, '\0');
        const size_t length = data.RunListOffset + list.size();
        const size_t end = data.Offset + length;
        ASSERT_LT(end + 8, 510u) << "the change stays in the record's first sector";
        raw.replace(runs, list.size(), list);
        raw.replace(data.Offset + 4, 4, Le(length, 4));
        raw.replace(end, 8, Le(0xFFFFFFFF, 4) + Le(0, 4));
        raw.replace(0x18, 4, Le(end + 8, 4)); // bytes in use
        Patch(ntfs, recordAt, raw);
        sizeField = recordAt + data.Offset + 0x30;
        sparseLength = recordAt + runs + firstRun + 1;
    }
    ASSERT_EQ(mapped % 4096, 0u);

    struct Case
    {
        const char* what;
        uint64_t statedSize;
        bool whole;    // what the runs map holds the stated size
        bool allSizes; // the allocated and initialised sizes say the same: only the runs tell
    };
    const Case cases[] = {
        {"the size its first run holds", big->size, true, false},
        {"a size of 256 MiB", 256ull << 20, false, false},
        {"a size of 2^62 bytes", 1ull << 62, false, false},
        {"all three sizes 2^40 bytes", 1ull << 40, false, true},
    };
    // A writer that wrote zeros up to the stated size would fill this folder, not the disk.
    const fs::path result = m_dir / "ntfs-result";
    const CScopedTmpfs small(result, "32m");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!small.IsMounted() && c.statedSize > (1ull << 30))
            continue;
        Patch(ntfs, sizeField, Le(c.statedSize, 8));
        if (c.allSizes) {
            // A hole of 2^28 clusters that covers the sizes, in a stream that may have none.
            Patch(ntfs, sparseLength, Le(1ull << 28, 8));
            Patch(ntfs, sizeField - 8, Le(c.statedSize, 8));
            Patch(ntfs, sizeField + 8, Le(c.statedSize, 8));
        }
        Search(ntfs, FileSystemKind::NTFS, SearchMethod::Fast);
        const std::string logBefore = Log();
        EXPECT_EQ(Undelete(name, result), c.whole ? UndeleteAllWritten : UndeleteSomeWithHoles);
        const std::vector<fs::path> files = FilesBelow(result);
        // The initialised size ends the file inside its first run; else the run ends it.
        ASSERT_EQ(files.size(), 1u);
        const std::string bytes = FileBytes(files[0]);
        EXPECT_EQ(bytes.size(), c.allSizes ? mapped : big->size);
        EXPECT_EQ(Md5OfBytes(bytes.substr(0, big->size)), big->md5);
        if (!c.whole) {
            EXPECT_NE(Log().find("its record states " + std::to_string(c.statedSize) +
                                     " bytes, more than its runs map (" + std::to_string(mapped) + " bytes",
                                 logBefore.size()),
                      std::string::npos);
        }
    }

    // A deleted FAT file that runs past the end of its volume cut short.
    const CutVolume fat = CutFat32();
    ASSERT_FALSE(fat.Image.empty());
    const FoundItem& straddling = fat.Straddling;
    const FoundItem& past = fat.Past;
    Search(fat.Image, FileSystemKind::FAT32, SearchMethod::Fast);
    for (const FoundItem* item : {&straddling, &past}) {
        const std::string logBefore = Log();
        const uint64_t held = item == &straddling ? 1024 : 0;
        EXPECT_EQ(Undelete(item->Name, result), held != 0 ? UndeleteSomeWithHoles : UndeleteSomeFailed);
        const std::vector<fs::path> files = FilesBelow(result);
        EXPECT_EQ(files.size(), held != 0 ? 1u : 0u) << ondrevo::WideToUtf8(item->Name);
        if (files.size() == 1) {
            EXPECT_EQ(fs::file_size(files[0]), held);
        }
        EXPECT_NE(Log().find("the volume ends after " + std::to_string(held) + " of its " +
                                 std::to_string(item->Size) + " bytes",
                             logBefore.size()),
                  std::string::npos);
    }
    EXPECT_NE(Log().find("held nothing recovered and was removed"), std::string::npos);
}

} // namespace
