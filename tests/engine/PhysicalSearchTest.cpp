#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "PrivateEngineTest.h"
#include "disk/LogicalDisk.h"
#include "engine/SearchEngine.h"
#include "engine/UndeleteWriter.h"
#include "engine/complete/FoundBootSector.h"
#include "engine/complete/PhysicalSearchTypes.h"
#include "foundation/LogFile.h"
#include "platform/DeviceFile.h"
#include "platform/TextEncoding.h"
#include "support/ExternalTool.h"
#include "support/Files.h"
#include "support/FixtureImages.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using ondrevo::test::ManifestEntry;

using ondrevo::test::BytesReadByTheProcess;
using ondrevo::test::FileBytes;
using ondrevo::test::Md5OfBytes;

namespace {

std::wstring Wide(const std::string& text)
{
    return ondrevo::Utf8ToWide(text);
}

// The first sector of a boot-sector fixture.
std::vector<uint8_t> FirstSector(const std::string& image)
{
    const fs::path path = ondrevo::test::FixtureImage(image);
    const std::string bytes = path.empty() ? std::string() : FileBytes(path, 512);
    return {bytes.begin(), bytes.end()};
}

// A Complete Search of whole-disk images through the engine's own driver, with a private settings
// file; the items it reports go into its result set, so that the undelete writer can recover them.
class PhysicalSearchTest : public PrivateEngineTest
{
protected:
    PhysicalSearchTest() : PrivateEngineTest("physical")
    {
        m_selection.CurrentSearchMethod = SearchMethod::Complete;
    }
    ~PhysicalSearchTest() override { theLog.Close(); }

    bool Select(const fs::path& image)
    {
        if (image.empty())
            return false;
        PhysicalDiskEntry entry;
        entry.Kind = DiskSourceKind::PhysicalDiskImage;
        entry.Size = fs::file_size(image);
        entry.ImagePath = image.wstring();
        m_selection.SelectedPhysicalDisks.push_back(entry);
        return true;
    }
    bool SelectFixture(const std::string& name) { return Select(ondrevo::test::FixtureImage(name)); }

    void OpenLog(LogMode mode)
    {
        m_logPath = m_dir / "search.log";
        ASSERT_EQ(theLog.Open(m_logPath.wstring(), mode, L"Ondrevo", L"1", L"0", L"a", L"b", L"c", L"d"), 0);
    }
    std::string LogText() const { return FileBytes(m_logPath); }

    void Run(std::function<void(SearchProgress&)> onProgress = {})
    {
        m_firstSource = m_sources.Count();
        m_engine.Run(
            [&](SearchProgress* p) {
                const int32_t code = p->StageCode;
                if (code >= 0x1000 && code < 0x1008)
                    m_announced.emplace_back(code, p->TargetIndex.load());
                if (code >= 0x1000 + 4 && code < 0x1008 + 8) {
                    EXPECT_LE(p->Position.load(), p->Total.load()) << std::hex << code;
                }
                if (onProgress)
                    onProgress(*p);
            },
            [&](ResultSet* set, FoundItem* item) {
                if (item == nullptr)
                    return;
                m_items.push_back(*item);
                set->Append(*item);
            });
    }

    // The item below the folder path (compared without a trailing backslash) with that name.
    const FoundItem* Find(const std::wstring& folder, const std::wstring& name) const
    {
        for (const FoundItem& item : m_items)
            if (Trimmed(item.FolderPath) == Trimmed(folder) && item.Name == name)
                return &item;
        return nullptr;
    }
    std::vector<const FoundItem*> In(const std::wstring& folder) const
    {
        std::vector<const FoundItem*> found;
        for (const FoundItem& item : m_items)
            if (Trimmed(item.FolderPath) == Trimmed(folder))
                found.push_back(&item);
        return found;
    }
    // The start sectors of the volumes the last search through Run opened.
    std::multiset<uint64_t> VolumeStarts() const
    {
        std::multiset<uint64_t> starts;
        for (size_t i = m_firstSource; i < m_sources.Count(); ++i) {
            DiskSource source;
            m_sources.Get(static_cast<int32_t>(i), source);
            if (source.Kind == DiskSourceKind::PartitionInPhysicalDiskImage)
                starts.insert(source.StartSector);
        }
        return starts;
    }

    // The items below a source name, each as "folder below the source | name | size | first cluster",
    // the deleted files only when deletedFiles is set.
    std::set<std::string> ItemsBelow(const std::wstring& sourceName, bool deletedFiles = false) const
    {
        std::set<std::string> items;
        const std::wstring prefix = sourceName + L":\\";
        for (const FoundItem& item : m_items) {
            const std::wstring folder = item.FolderPath.Text();
            if (!folder.starts_with(prefix) || (deletedFiles && (item.IsFolder || !item.Deleted)))
                continue;
            items.insert(ondrevo::WideToUtf8(Trimmed(folder.substr(prefix.size())) + L" | " + item.Name) +
                         " | " + std::to_string(item.Size) + " | " + std::to_string(item.FirstCluster));
        }
        return items;
    }

    // Every item reported, one a line, to explain a failure.
    std::string Listing() const
    {
        std::string text;
        for (const FoundItem& item : m_items)
            text += ondrevo::WideToUtf8(item.FolderPath.Text() + L" | " + item.Name) + " | " +
                    std::to_string(item.Size) + "\n";
        return text;
    }
    size_t Count(const std::function<bool(const FoundItem&)>& test) const
    {
        return static_cast<size_t>(std::count_if(m_items.begin(), m_items.end(), test));
    }

    static std::wstring Trimmed(const std::wstring& path)
    {
        if (path.size() > 1 && path.back() == L'\\' && path[path.size() - 2] != L':')
            return path.substr(0, path.size() - 1);
        return path;
    }

    // Recovers the items of the result set for which choose is true and gives the folder they went to.
    fs::path Recover(const std::function<bool(const FoundItem&)>& choose)
    {
        const fs::path result = m_dir / "result";
        fs::create_directories(result);
        m_settings.SetString(L"Options\\Last Settings", L"Result Folder", result.wstring() + L"/", false);
        auto set = m_resultSets.Newest();
        uint32_t chosen = 0;
        for (size_t i = 0; i < set->Count(); ++i) {
            FoundItem& item = set->At(i);
            item.Selected = !item.IsFolder && choose(item);
            chosen += item.Selected ? 1 : 0;
        }
        CUndeleteWriter writer(m_resultSets, m_sources, m_settings);
        EXPECT_EQ(writer.Run(nullptr, chosen, 0), 0);
        EXPECT_EQ(writer.Progress.FilesDone.load(), chosen);
        return result / "OVQ_UNDELETED";
    }

    fs::path m_logPath;
    size_t m_firstSource = 0; // the first source of the last search through Run
    std::vector<FoundItem> m_items;
    std::vector<std::pair<int32_t, uint32_t>> m_announced;
};

// The path of a manifest row as the search reports it: the folder below the volume's source name,
// and the name.
std::pair<std::wstring, std::wstring> ItemPath(const std::wstring& source, const std::string& path)
{
    const size_t slash = path.rfind('/');
    std::wstring folder = source + L":\\" + Wide(path.substr(1, slash == 0 ? 0 : slash - 1));
    std::replace(folder.begin(), folder.end(), L'/', L'\\');
    return {folder, Wide(path.substr(slash + 1))};
}

// A deleted 8.3 entry has lost its first letter.
std::wstring DeletedShortName(std::wstring name)
{
    name[0] = L'_';
    return name;
}

// Overwrites whole sectors of an image with zeros, as a lost boot sector or FAT leaves them.
void ZeroSectors(const fs::path& image, std::initializer_list<uint64_t> sectors, uint64_t count = 1)
{
    std::fstream out(image, std::ios::in | std::ios::out | std::ios::binary);
    const std::string zeros(count * 512, '\0');
    for (uint64_t sector : sectors) {
        out.seekp(static_cast<std::streamoff>(sector * 512));
        out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
}

// Sets a FAT32 boot sector's copy field (word 0x32) to 0, as some tools leave it in the copy.
void ZeroCopyField(const fs::path& image, uint64_t sector)
{
    std::fstream out(image, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(sector * 512 + 0x32));
    out.write("\0\0", 2);
}

// A copy of a fixture image in folder, or an empty path when the fixture is missing.
fs::path CopyOfFixture(const std::string& name, const fs::path& folder, const std::string& copyName)
{
    const fs::path fixture = ondrevo::test::FixtureImage(name);
    if (fixture.empty())
        return {};
    const fs::path copy = folder / copyName;
    fs::copy_file(fixture, copy, fs::copy_options::overwrite_existing);
    return copy;
}

// Whether the volume of a disk image at start opens although its own boot sector is lost (from the
// copy the volume keeps).
bool VolumeOpens(const fs::path& image, uint64_t start, uint64_t size)
{
    DiskSource source;
    source.Kind = DiskSourceKind::PartitionInPhysicalDiskImage;
    source.ImagePath = image.wstring();
    source.StartSector = start;
    source.Size = size;
    CLogicalDisk disk;
    return disk.Open(source) == 0 && disk.GetFileSystem() != FileSystemKind::Unknown;
}

TEST(ParseBootSectorTest, ReadsTheFieldsOfEachKindOfBootSector)
{
    struct Case
    {
        const char* image;
        FileSystemKind fileSystem;
        uint64_t size;
        uint32_t sectorsPerCluster;
        uint64_t clusterCount;
        uint32_t rootLocation;
        uint64_t firstDataSector;
        uint64_t mftCluster;
        uint32_t mftRecordSize;
        uint32_t indexRecordSize;
    };
    // Geometry as fsstat reads these volumes; the NTFS ones say 32767 sectors of 8-sector clusters.
    const uint64_t unset = BootSectorInfo::kNoClusterCount;
    const Case cases[] = {
        {"boot-fat16", FileSystemKind::FAT16, 16u << 20, 1, 127 * 512 / 2, 255, 287, 0, 0, 0},
        {"boot-fat16-total32", FileSystemKind::FAT16, 16u << 20, 1, 127 * 512 / 2, 255, 287, 0, 0, 0},
        {"boot-fat32", FileSystemKind::FAT32, 69632 * 512, 1, 536 * 512 / 4, 2, 1104, 0, 0, 0},
        {"boot-ntfs", FileSystemKind::NTFS, 32767 * 512, 8, 32767 / 8, 0, 0, 4, 1024, 4096},
        {"boot-ntfs-record-02", FileSystemKind::NTFS, 32767 * 512, 8, 32767 / 8, 0, 0, 4, 8192, 8192},
        {"boot-ntfs-record-7f", FileSystemKind::NTFS, 32767 * 512, 8, 32767 / 8, 0, 0, 4, 1024, 1024},
        {"boot-ntfs-record-00", FileSystemKind::NTFS, 32767 * 512, 8, 32767 / 8, 0, 0, 4, 0, 0},
        {"boot-ntfs-record-80", FileSystemKind::NTFS, 32767 * 512, 8, 32767 / 8, 0, 0, 4, 1024, 1024},
        {"boot-ntfs-mft0", FileSystemKind::NTFS, 32767 * 512, 8, 32767 / 8, 0, 0, 32, 1024, 4096},
        // No cluster size: nothing is divided by it.
        {"boot-ntfs-spc0", FileSystemKind::NTFS, 32767 * 512, 0, unset, 0, 0, 4, 1024, 0},
        // The other marks give the kind only.
        {"boot-fat12", FileSystemKind::FAT12, 0, 1, unset, 0, 0, 0, 0, 0},
        {"boot-fat-generic", FileSystemKind::FAT12, 0, 1, unset, 0, 0, 0, 0, 0},
        {"boot-none", FileSystemKind::Unknown, 0, 1, unset, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const std::vector<uint8_t> sector = FirstSector(c.image);
        if (sector.size() != 512)
            GTEST_SKIP() << "fixture image missing";
        FoundVolume volume;
        ParseFoundBootSector(ReadBootSectorFields(sector.data()), volume);
        EXPECT_EQ(volume.FileSystem, c.fileSystem);
        EXPECT_EQ(volume.BytesPerSector, 512u);
        EXPECT_EQ(volume.Size, c.size);
        EXPECT_EQ(volume.SectorsPerCluster, c.sectorsPerCluster);
        EXPECT_EQ(volume.ClusterCount, c.clusterCount);
        EXPECT_EQ(volume.RootLocation, c.rootLocation);
        EXPECT_EQ(volume.FirstDataSector, c.firstDataSector);
        EXPECT_EQ(volume.MftCluster, c.mftCluster);
        EXPECT_EQ(volume.MftRecordSize, c.mftRecordSize);
        EXPECT_EQ(volume.IndexRecordSize, c.indexRecordSize);
    }
    FoundVolume fat16, fat32, ntfs;
    ParseFoundBootSector(ReadBootSectorFields(FirstSector("boot-fat16").data()), fat16);
    ParseFoundBootSector(ReadBootSectorFields(FirstSector("boot-fat32").data()), fat32);
    ParseFoundBootSector(ReadBootSectorFields(FirstSector("boot-ntfs").data()), ntfs);
    EXPECT_EQ(fat16.SerialNumber, 0xC0FFEE16u);
    EXPECT_EQ(fat16.FatEntryWidth, 2u);
    EXPECT_EQ(fat16.RootEntryCount, 512u);
    EXPECT_EQ(fat32.SerialNumber, 0xC0FFEE32u);
    EXPECT_EQ(fat32.FatEntryWidth, 4u);
    EXPECT_EQ(fat32.ReservedSectors, 32u);
    EXPECT_EQ(fat32.FatCount, 2u);
    EXPECT_EQ(fat32.FatSize, 536u);
    EXPECT_EQ(ntfs.SerialNumber, 0x758FD4E57AC3175Bull);
}

// A whole disk's raw search takes only 512-byte sectors with a cluster size, and FAT16, FAT32 and
// NTFS volumes, where opening a volume takes other sector sizes and FAT12 too.
TEST(ParseBootSectorTest, TheRawSearchTakesOnlyVolumesItCanPlaceAndSearch)
{
    struct Case
    {
        uint16_t bytesPerSector;
        uint8_t sectorsPerCluster;
        bool taken;
    };
    const Case geometries[] = {
        {512, 1, true}, {512, 128, true}, {512, 0, false}, {4096, 8, false}, {0, 8, false}};
    for (const Case& c : geometries) {
        BootSectorFields fields;
        fields.BytesPerSector = c.bytesPerSector;
        fields.SectorsPerCluster = c.sectorsPerCluster;
        EXPECT_EQ(HasRawSearchGeometry(fields), c.taken)
            << c.bytesPerSector << " " << int{c.sectorsPerCluster};
    }
    EXPECT_TRUE(IsRawSearchVolumeKind(FileSystemKind::FAT16));
    EXPECT_TRUE(IsRawSearchVolumeKind(FileSystemKind::FAT32));
    EXPECT_TRUE(IsRawSearchVolumeKind(FileSystemKind::NTFS));
    EXPECT_FALSE(IsRawSearchVolumeKind(FileSystemKind::FAT12));
    EXPECT_FALSE(IsRawSearchVolumeKind(FileSystemKind::Unknown));
}

TEST(ParseBootSectorTest, RecordSizesAndClusterCountsStayInTheirRanges)
{
    std::vector<uint8_t> ntfs = FirstSector("boot-ntfs");
    if (ntfs.size() != 512)
        GTEST_SKIP() << "fixture image missing";
    // A negative byte n is 2^-n bytes; any n of -17 or below is over 64 KiB and becomes 1024.
    const std::pair<int8_t, uint32_t> records[] = {{-9, 512},   {-12, 4096}, {-16, 65536}, {-17, 1024},
                                                   {-31, 1024}, {-32, 1024}, {-64, 1024},  {-128, 1024},
                                                   {16, 65536}, {17, 1024}};
    for (const auto& [byte, size] : records) {
        SCOPED_TRACE(static_cast<int>(byte));
        ntfs[0x40] = static_cast<uint8_t>(byte);
        FoundVolume volume;
        ParseFoundBootSector(ReadBootSectorFields(ntfs.data()), volume);
        EXPECT_EQ(volume.MftRecordSize, size);
    }

    std::vector<uint8_t> fat16 = FirstSector("boot-fat16");
    std::vector<uint8_t> fat32 = FirstSector("boot-fat32");
    ASSERT_EQ(fat16.size(), 512u);
    ASSERT_EQ(fat32.size(), 512u);
    fat16[0x16] = 0x00; // 256 sectors of FAT: 65536 entries
    fat16[0x17] = 0x01;
    fat32[0x24] = 0x00; // 0x100000 sectors of FAT
    fat32[0x25] = 0x00;
    fat32[0x26] = 0x10;
    FoundVolume volume16, volume32;
    ParseFoundBootSector(ReadBootSectorFields(fat16.data()), volume16);
    ParseFoundBootSector(ReadBootSectorFields(fat32.data()), volume32);
    EXPECT_EQ(volume16.ClusterCount, 65519u);
    EXPECT_EQ(volume32.ClusterCount, 0xFFFFFFu);
    EXPECT_EQ(volume32.FirstDataSector, 32u + 2 * 0x100000);
}

TEST(ParseBootSectorTest, TellsWhereACopyOfABootSectorStandsAndWhatBeginsAFat)
{
    std::vector<uint8_t> fat32 = FirstSector("boot-fat32");
    const std::vector<uint8_t> fat16 = FirstSector("boot-fat16");
    const std::vector<uint8_t> ntfs = FirstSector("boot-ntfs");
    if (fat32.size() != 512 || fat16.size() != 512 || ntfs.size() != 512)
        GTEST_SKIP() << "fixture image missing";
    const auto offset = [](const std::vector<uint8_t>& sector) {
        return BootSectorCopyOffset(sector.data(), ReadBootSectorFields(sector.data()));
    };
    // FAT32 names its copy's sector (6) among its 32 reserved ones; NTFS keeps it after the sectors it
    // counts; FAT16 keeps none.
    EXPECT_EQ(offset(fat32), 6u);
    EXPECT_EQ(offset(ntfs), 32767u);
    EXPECT_EQ(offset(fat16), 0u);
    for (const uint16_t named : {0, 32, 0xFFFF}) {
        fat32[0x32] = static_cast<uint8_t>(named);
        fat32[0x33] = static_cast<uint8_t>(named >> 8);
        EXPECT_EQ(offset(fat32), 0u) << named;
    }

    struct Case
    {
        std::vector<uint8_t> first;
        FileSystemKind kind;
        bool fat;
    };
    const Case cases[] = {
        {{0xF8, 0xFF}, FileSystemKind::FAT16, true},
        {{0xF0, 0xFF}, FileSystemKind::FAT16, true},
        {{0xEF, 0xFF}, FileSystemKind::FAT16, false},
        {{0xF8, 0x7F}, FileSystemKind::FAT16, false},
        {{0x00, 0x00}, FileSystemKind::FAT16, false},
        {{0xF8, 0xFF, 0xFF, 0x0F}, FileSystemKind::FAT32, true},
        {{0xF8, 0xFF, 0xFF, 0xFF}, FileSystemKind::FAT32, true}, // the top four bits are not the entry's
        {{0xF8, 0xFF, 0xFF, 0x00}, FileSystemKind::FAT32, false},
        {{0xF8, 0xFF, 0x00, 0x0F}, FileSystemKind::FAT32, false},
        {{0xF8, 0xFF, 0xFF, 0x0F}, FileSystemKind::FAT12, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> sector(512, 0);
        std::copy(c.first.begin(), c.first.end(), sector.begin());
        EXPECT_EQ(StartsAFat(sector.data(), c.kind), c.fat) << int{c.first[0]} << " " << int{c.first[1]};
    }
    std::vector<uint8_t> record(512, 0);
    std::copy_n("FILE0", 5, record.begin());
    EXPECT_TRUE(StartsAFileRecord(record.data()));
    record[3] = 'X';
    EXPECT_FALSE(StartsAFileRecord(record.data()));
}

TEST_F(PhysicalSearchTest, FindsEveryVolumeOfTheDiskByItsBootSector)
{
    if (!SelectFixture("physical"))
        GTEST_SKIP() << "fixture image missing";
    OpenLog(Overwrite);
    Run();
    const auto manifest = ondrevo::test::ReadManifest("physical");

    // FAT32 at 63 (its backup at 69 repeats it), NTFS, and the FAT16 whose table entry is gone;
    // neither the copy of the NTFS volume nor the FAT12 floppy.
    EXPECT_EQ(VolumeStarts(), (std::multiset<uint64_t>{63, 83968, 151552}));
    for (const ManifestEntry& row : manifest) {
        if (row.kind != "file" && row.kind != "folder")
            continue;
        SCOPED_TRACE(row.path);
        const std::wstring source = L"physical.img_" + Wide(row.volume == 1   ? "63"
                                                            : row.volume == 2 ? "83968"
                                                                              : "151552");
        auto [folder, name] = ItemPath(source, row.path);
        if (row.volume == 5) {
            EXPECT_EQ(std::count_if(m_items.begin(), m_items.end(),
                                    [](const FoundItem& item) { return item.Name == L"FLOPPY.TXT"; }),
                      0);
            continue;
        }
        // NTFS volumes get a Fast Search, which reports the deleted items only.
        if (row.volume == 2 && !row.deleted)
            continue;
        if (row.deleted && !row.HasTag("long-name") && row.volume != 2)
            name = DeletedShortName(name);
        if (row.deleted && row.path.starts_with("/DELDIR/"))
            folder = source + L":\\_ELDIR";
        const FoundItem* item = Find(folder, name);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->IsFolder, row.kind == "folder");
        if (row.kind == "file") {
            EXPECT_EQ(item->Size, row.size);
            EXPECT_EQ(item->Deleted, row.deleted);
        }
        if (row.kind == "file" && row.volume != 2) {
            EXPECT_EQ(item->Status, row.deleted ? RecoveryStatus::Unknown : RecoveryStatus::VeryGood);
        }
    }

    // A picture that an entry names is reported once, under that name; the signature files that
    // no entry names are lost files of their volume, or of the disk outside every volume: the
    // copied NTFS volume's two pictures and the one after the last partition.
    EXPECT_EQ(std::count_if(m_items.begin(), m_items.end(),
                            [](const FoundItem& item) { return item.Size == 8506; }),
              0);
    const auto lost32 = In(L"physical.img_63:\\[Lost Files]");
    ASSERT_EQ(lost32.size(), 1u);
    EXPECT_EQ(lost32[0]->Name, L"file000001.jpg");
    const auto lost16 = In(L"physical.img_151552:\\[Lost Files]");
    ASSERT_EQ(lost16.size(), 1u);
    EXPECT_EQ(lost16[0]->Name, L"file000002.jpg");
    const FoundItem* diskFolder = Find(L"Disk0:\\", L"[Lost Files]");
    ASSERT_NE(diskFolder, nullptr);
    EXPECT_EQ(diskFolder->ItemKind, FoundItemKind::LostFilesFolder);
    EXPECT_TRUE(diskFolder->Deleted);
    EXPECT_EQ(diskFolder->FirstCluster, ~uint64_t{0});
    const auto leftovers = In(L"Disk0:\\[Lost Files]");
    ASSERT_EQ(leftovers.size(), 3u);
    const FoundItem* last = leftovers.back();
    EXPECT_EQ(last->Name, L"file000005.jpg");
    EXPECT_EQ(last->FirstCluster, 300000u);
    EXPECT_EQ(last->TimeFormat, FileSystemKind::FAT32);
    EXPECT_EQ(last->Status, RecoveryStatus::Unknown);
    EXPECT_EQ(last->Extension, L"jpg");
    for (const FoundItem* item : leftovers)
        EXPECT_GT(item->FirstCluster, 186368u); // inside the copy or after it, never the scanned NTFS

    EXPECT_EQ(m_announced, (std::vector<std::pair<int32_t, uint32_t>>{
                               {0x1004, 0}, {0x1005, 1}, {0x1006, 2}, {0x1007, 3}}));
    const std::string log = LogText();
    for (const char* line :
         {"Complete Search started", "Scanning physical disk 0: (Raw Search)", "Analyzing found data (1)",
          "Analyzing found data (2)", "Analyzing found data (3)", "Analyzing found FAT folders (",
          "Processing FAT folders", "Adding lost files (1)"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(log.find("Internal error"), std::string::npos);
}

TEST_F(PhysicalSearchTest, AVolumeWhoseAnalysisFailsGivesItsUnshownFilesToTheDisk)
{
    // A fault while the FAT32 volume at 63 is shown (here: a report refused) ends that volume's
    // analysis; its signature files that it had not shown yet become lost files of the disk, once.
    struct Case
    {
        const wchar_t* failingName;      // the volume's item whose report fails; null: its first
        bool photoInItsTree;             // PHOTO.JPG was shown under its name before the fault
        std::set<uint64_t> givenUpSizes; // sizes as detected (each picture ends 2 bytes on)
    };
    for (const Case& c : {Case{nullptr, false, {8506, 5150}}, Case{L"file000001.jpg", true, {5150}}}) {
        SCOPED_TRACE(c.photoInItsTree);
        m_selection.SelectedPhysicalDisks.clear();
        m_items.clear();
        if (!SelectFixture("physical"))
            GTEST_SKIP() << "fixture image missing";
        theLog.Close();
        OpenLog(Overwrite);
        bool failed = false;
        m_engine.Run([](SearchProgress*) {},
                     [&](ResultSet* set, FoundItem* item) {
                         if (item == nullptr)
                             return;
                         if (!failed && item->FolderPath.Text().starts_with(L"physical.img_63:") &&
                             (c.failingName == nullptr || item->Name == c.failingName)) {
                             failed = true;
                             throw std::runtime_error("report refused");
                         }
                         m_items.push_back(*item);
                         set->Append(*item);
                     });
        ASSERT_TRUE(failed);
        EXPECT_NE(LogText().find("Internal error: logical disk number 0"), std::string::npos);
        EXPECT_EQ(Find(L"physical.img_63:\\", L"PHOTO.JPG") != nullptr, c.photoInItsTree);
        std::set<uint64_t> sectors;
        std::set<uint64_t> givenUpSizes;
        const auto diskLost = In(L"Disk0:\\[Lost Files]");
        for (const FoundItem* item : diskLost) {
            sectors.insert(item->FirstCluster);
            if (item->FirstCluster < 83968) // inside the FAT32 volume
                givenUpSizes.insert(item->Size);
        }
        EXPECT_EQ(givenUpSizes, c.givenUpSizes);
        // The disk's own three, and each given-up file once.
        EXPECT_EQ(diskLost.size(), 3 + c.givenUpSizes.size());
        EXPECT_EQ(sectors.size(), diskLost.size());
    }
}

TEST_F(PhysicalSearchTest, ASignatureInsideAFatClusterIsRecoveredFromItsOwnSector)
{
    // The FAT16 volume at 151552 has clusters of 4 sectors from sector 151652 on. A picture placed
    // one sector into a free cluster is no file of that volume (its files start at clusters): it
    // is a lost file of the disk, written from its own sector, not from its cluster's first one.
    const fs::path fixture = ondrevo::test::FixtureImage("physical");
    if (fixture.empty())
        GTEST_SKIP() << "fixture image missing";
    const fs::path image = m_dir / "shifted.img";
    fs::copy_file(fixture, image);
    constexpr uint64_t kPictureSector = 163652; // "lost in fat16.jpg", 3956 bytes
    constexpr uint64_t kShiftedSector = 151652 + 4 * 5000 + 1;
    const std::string picture = FileBytes(fixture).substr(kPictureSector * 512, 3956);
    {
        std::fstream out(image, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>(kShiftedSector * 512));
        out.write(picture.data(), static_cast<std::streamsize>(picture.size()));
    }
    ASSERT_TRUE(Select(image));
    Run();
    const FoundItem* shifted = nullptr;
    for (const FoundItem* item : In(L"Disk0:\\[Lost Files]"))
        if (item->FirstCluster == kShiftedSector)
            shifted = item;
    ASSERT_NE(shifted, nullptr);
    EXPECT_EQ(In(L"shifted.img_151552:\\[Lost Files]").size(), 1u); // only the picture at a cluster

    const fs::path folder =
        Recover([&](const FoundItem& item) { return item.FirstCluster == kShiftedSector; });
    EXPECT_EQ(FileBytes(folder / "Disk0" / "[Lost Files]" / fs::path(shifted->Name), picture.size()),
              picture);
}

TEST_F(PhysicalSearchTest, RecoversFoundFilesWithTheirOriginalBytes)
{
    if (!SelectFixture("physical"))
        GTEST_SKIP() << "fixture image missing";
    Run();
    const fs::path folder =
        Recover([](const FoundItem& item) { return item.ItemKind == FoundItemKind::File; });
    std::map<std::string, std::string> md5s;
    for (const ManifestEntry& row : ondrevo::test::ReadManifest("physical"))
        md5s[row.path] = row.md5;
    struct Case
    {
        fs::path file;
        const char* manifestPath;
        size_t size;
    };
    // Found JPEGs run two bytes long (their end is sized past the padding after the end marker).
    const Case cases[] = {
        {"physical.img_63/README.TXT", "/README.TXT", 1800},
        {"physical.img_63/DOCS/Quarterly report.txt", "/DOCS/Quarterly report.txt", 5000},
        {"physical.img_63/_ONE.TXT", "/GONE.TXT", 1300},
        {"physical.img_63/[Lost Files]/file000001.jpg", "/lost in fat32.jpg", 5148},
        {"physical.img_151552/_RASED.TXT", "/ERASED.TXT", 1100},
        {"physical.img_83968/notes.txt", "/notes.txt", 9000},
        {"Disk0/[Lost Files]/file000005.jpg", "/after the last partition.jpg", 6602},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        ASSERT_TRUE(fs::exists(folder / c.file));
        EXPECT_EQ(Md5OfBytes(FileBytes(folder / c.file, c.size)), md5s[c.manifestPath]);
    }
}

TEST_F(PhysicalSearchTest, VolumesAreFoundWhateverTheTableSays)
{
    // Three and four primaries, an extended chain, and a disk whose table was overwritten.
    const fs::path source = ondrevo::test::FixtureImage("disk-3primary");
    if (source.empty())
        GTEST_SKIP() << "fixture image missing";
    const fs::path wiped = m_dir / "wiped.img";
    fs::copy_file(source, wiped);
    {
        std::fstream disk(wiped, std::ios::in | std::ios::out | std::ios::binary);
        const std::string zeros(512, '\0');
        disk.write(zeros.data(), zeros.size());
    }
    struct Disk
    {
        std::string name;
        fs::path image;
        // Volumes whose boot sector repeats an earlier one's size, kind, cluster size and serial
        // (mkntfs gave both NTFS volumes of this disk one serial) count as its backup.
        std::set<uint64_t> repeats;
    };
    const Disk disks[] = {{"disk-3primary", source, {}},
                          {"disk-4primary", ondrevo::test::FixtureImage("disk-4primary"), {}},
                          {"disk-extended", ondrevo::test::FixtureImage("disk-extended"), {30720}},
                          {"disk-3primary", wiped, {}}};
    for (const auto& [name, image, repeats] : disks) {
        SCOPED_TRACE(image.filename().string());
        m_selection.SelectedPhysicalDisks.clear();
        m_items.clear();
        const size_t firstSource = m_sources.Count();
        ASSERT_TRUE(Select(image));
        Run();
        std::multiset<uint64_t> expected, found;
        for (size_t i = firstSource; i < m_sources.Count(); ++i) {
            DiskSource s;
            m_sources.Get(static_cast<int32_t>(i), s);
            if (s.Kind == DiskSourceKind::PartitionInPhysicalDiskImage)
                found.insert(s.StartSector);
        }
        const auto manifest = ondrevo::test::ReadManifest(name);
        std::map<int, std::pair<std::wstring, bool>> volumes; // number -> source name, NTFS
        for (const ManifestEntry& row : manifest)
            if (row.kind == "volume" && (row.path == "NTFS" || row.path == "FAT16" || row.path == "FAT32") &&
                !repeats.count(std::stoull(row.TagValue("start")))) {
                expected.insert(std::stoull(row.TagValue("start")));
                volumes[row.volume] = {Wide(image.filename().string() + "_" + row.TagValue("start")),
                                       row.path == "NTFS"};
            }
        EXPECT_EQ(found, expected);
        for (const ManifestEntry& row : manifest) {
            const auto volume = volumes.find(row.volume);
            if (row.kind != "file" || volume == volumes.end() || (volume->second.second && !row.deleted))
                continue;
            SCOPED_TRACE(row.path);
            auto [folder, fileName] = ItemPath(volume->second.first, row.path);
            const FoundItem* item = Find(folder, fileName);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->Deleted, row.deleted);
            EXPECT_EQ(item->Size, row.size);
        }
    }
}

TEST_F(PhysicalSearchTest, WithoutAnyVolumeEverySignatureIsALostFileOfTheDisk)
{
    if (!SelectFixture("physical-novolume"))
        GTEST_SKIP() << "fixture image missing";
    OpenLog(OverwriteDebug);
    Run();
    EXPECT_TRUE(VolumeStarts().empty());
    std::vector<std::pair<std::wstring, uint64_t>> lost;
    for (const FoundItem* item : In(L"Disk0:\\[Lost Files]"))
        lost.emplace_back(item->Name, item->FirstCluster);
    EXPECT_EQ(lost, (std::vector<std::pair<std::wstring, uint64_t>>{
                        {L"file000001.jpg", 16}, {L"file000002.jpg", 1000}, {L"file000003.jpg", 3000}}));
    const std::string log = LogText();
    // Boot sectors without a cluster size or with other sector sizes do not count; a FAT12 one
    // counts as a boot sector but not as a volume.
    EXPECT_EQ(log.find("(100) Boot sector"), std::string::npos);
    EXPECT_EQ(log.find("(200) Boot sector"), std::string::npos);
    EXPECT_NE(log.find("(300) Boot sector"), std::string::npos);
    EXPECT_EQ(log.find("(300) Logical disk"), std::string::npos);
    EXPECT_NE(log.find("(16) File type: JPEG"), std::string::npos);
    EXPECT_NE(log.find("FAT folders found = 0"), std::string::npos);
    EXPECT_NE(log.find("Files found = 3"), std::string::npos);
    EXPECT_EQ(m_announced.back(), std::make_pair(0x1007, 3u));
}

TEST_F(PhysicalSearchTest, DamagedBootSectorsAndACutSignatureArePassedOver)
{
    if (!SelectFixture("physical-damaged") || !SelectFixture("physical-novolume"))
        GTEST_SKIP() << "fixture image missing";
    OpenLog(OverwriteDebug);
    Run();
    // Both disks run their four targets: the damage ends nothing.
    EXPECT_EQ(m_announced, (std::vector<std::pair<int32_t, uint32_t>>{{0x1004, 0},
                                                                      {0x1005, 1},
                                                                      {0x1006, 2},
                                                                      {0x1007, 3},
                                                                      {0x1004, 4},
                                                                      {0x1005, 5},
                                                                      {0x1006, 6},
                                                                      {0x1007, 7}}));
    EXPECT_EQ(m_engine.Progress.TargetCount.load(), 8u);
    const std::string log = LogText();
    EXPECT_NE(log.find("(64) FAT32 logical disk"), std::string::npos);
    EXPECT_NE(log.find("(2048) FAT16 logical disk"), std::string::npos);
    EXPECT_NE(log.find("(7000) NTFS logical disk"), std::string::npos);
    EXPECT_EQ(log.find("Internal error"), std::string::npos);
    // The picture in the disk's last four sectors has no end on the disk: its size is not known, and
    // the default size is cut at the disk end, so that it is recovered whole with what is there.
    const FoundItem* cut = nullptr;
    for (const FoundItem* item : In(L"Disk0:\\[Lost Files]"))
        if (item->FirstCluster == 8188)
            cut = item;
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->Size, 2048u);
    const std::wstring name = cut->Name;
    const fs::path folder = Recover([&](const FoundItem& item) { return item.Name == name; });
    const std::string bytes = FileBytes(folder / "Disk0" / "[Lost Files]" / fs::path(name));
    std::string expected;
    for (const ManifestEntry& row : ondrevo::test::ReadManifest("physical-damaged"))
        if (row.HasTag("cut"))
            expected = row.md5;
    EXPECT_EQ(bytes.size(), 2048u);
    EXPECT_EQ(Md5OfBytes(bytes), expected);
}

TEST_F(PhysicalSearchTest, AFileWhoseHeaderClaimsMoreThanTheDiskEndsWithIt)
{
    // 128 sectors with a Flash header at sector 10 that claims 3 GiB.
    const fs::path image = m_dir / "claims.img";
    {
        std::string bytes(128 * 512, '\0');
        bytes.replace(10 * 512, 8, std::string("FWS\x0A\x00\x00\x00\xC0", 8));
        std::ofstream(image, std::ios::binary) << bytes;
    }
    ASSERT_TRUE(Select(image));
    Run();
    const auto lost = In(L"Disk0:\\[Lost Files]");
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0]->Extension, L"swf");
    EXPECT_EQ(lost[0]->Size, 118u * 512);
    const fs::path folder = Recover([](const FoundItem&) { return true; });
    EXPECT_EQ(fs::file_size(folder / "Disk0" / "[Lost Files]" / fs::path(lost[0]->Name)), 118u * 512);
}

// Pictures whose end marker was overwritten, in the back half of a 32 MiB disk: sizing each one
// searches for its end to the end of the disk, but the raw pass searches no byte once per picture
// before it.
TEST_F(PhysicalSearchTest, SizingPicturesWithoutTheirEndReadsTheDiskAboutOnce)
{
    const fs::path image = m_dir / "no-ends.img";
    const uint64_t sectors = 65536, pictures = 160;
    {
        std::string bytes(sectors * 512, '\0');
        const std::string pngHead(
            "\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR\x00\x00\x00\x10\x00\x00\x00\x10\x08\x02", 26);
        for (uint64_t k = 0; k < pictures; ++k)
            bytes.replace((sectors / 2 + k * (sectors / 2 / pictures)) * 512, pngHead.size(), pngHead);
        std::ofstream(image, std::ios::binary) << bytes;
    }
    ASSERT_TRUE(Select(image));
    const uint64_t before = BytesReadByTheProcess();
    Run();
    const uint64_t read = BytesReadByTheProcess() - before;
    EXPECT_EQ(In(L"Disk0:\\[Lost Files]").size(), pictures);
    EXPECT_LT(read, 4 * fs::file_size(image));
}

// Counts the reads of sources while the raw pass of a whole disk runs.
std::atomic<bool> g_inRawPass{false};
std::atomic<uint64_t> g_rawPassReads{0};

uint64_t CountRawPassRead(int, uint64_t, uint64_t count)
{
    if (g_inRawPass)
        ++g_rawPassReads;
    return count;
}

// The raw pass reads the disk as a volume's raw pass reads its clusters, in large blocks: a few
// hundred reads for the 160 MiB disk, not one per 4 KiB of it.
TEST_F(PhysicalSearchTest, TheRawPassReadsTheDiskInLargeBlocks)
{
    if (!SelectFixture("physical"))
        GTEST_SKIP() << "fixture image missing";
    g_rawPassReads = 0;
    ondrevo::platform::SetReadFilter(&CountRawPassRead);
    Run([](SearchProgress& progress) { g_inRawPass = progress.StageCode == 0x100C; });
    ondrevo::platform::SetReadFilter(nullptr);
    g_inRawPass = false;
    const uint64_t diskBytes = fs::file_size(ondrevo::test::FixtureImage("physical"));
    EXPECT_LT(g_rawPassReads.load(), diskBytes / (256 << 10));
    EXPECT_GT(m_items.size(), 0u);
}

TEST_F(PhysicalSearchTest, ADiskThatCannotBeOpenedIsPassedOver)
{
    PhysicalDiskEntry missing;
    missing.Kind = DiskSourceKind::PhysicalDiskImage;
    missing.ImagePath = (m_dir / "absent.img").wstring();
    m_selection.SelectedPhysicalDisks.push_back(missing);
    if (!SelectFixture("physical-novolume"))
        GTEST_SKIP() << "fixture image missing";
    OpenLog(Overwrite);
    Run();
    EXPECT_NE(LogText().find("Could not open physical disk"), std::string::npos);
    EXPECT_EQ(m_announced.front(), std::make_pair(0x1004, 0u));
    EXPECT_EQ(m_announced.back(), std::make_pair(0x1007, 7u));
    EXPECT_EQ(In(L"Disk0:\\[Lost Files]").size(), 3u);
}

TEST_F(PhysicalSearchTest, AStopAsTheRawPassBeginsAnalysesNothingReadAndEndsTheSearch)
{
    if (!SelectFixture("physical") || !SelectFixture("physical-novolume"))
        GTEST_SKIP() << "fixture image missing";
    OpenLog(Overwrite);
    Run([this](SearchProgress& progress) {
        if (progress.StageCode == 0x100C)
            m_engine.Cancel();
    });
    EXPECT_TRUE(m_items.empty());
    // The steps after the pass run on the nothing it read; the second disk is not searched.
    EXPECT_EQ(m_announced,
              (std::vector<std::pair<int32_t, uint32_t>>{{0x1004, 0}, {0x1005, 1}, {0x1006, 2}}));
    const std::string log = LogText();
    EXPECT_NE(log.find("Raw search stopped at sector 0"), std::string::npos) << log;
    EXPECT_EQ(log.find("Scanning physical disk"), log.rfind("Scanning physical disk")) << log;
    EXPECT_TRUE(m_engine.Progress.IsCancelled());
    m_engine.Progress.ClearStop();
}

TEST_F(PhysicalSearchTest, AStopThatEndsTheAnalysisShowsTheFilesNoVolumeMayClaimOnceAndCountsWhatItShows)
{
    // Stopped for good (as a second stop does) before the assignment, before the volumes, in the middle of
    // the NTFS volume's scan, in the middle of the FAT32 volume's tree, and before the leftovers. The disk's
    // own three lost files (in the copy of the NTFS volume and after the last partition) are shown at every
    // stop; the files inside a volume only by that volume's own steps: never as lost files of the disk, where
    // a live file would show as deleted, a file of the NTFS volume as lost, and a file named in a FAT folder
    // a second time.
    struct Case
    {
        const char* name;
        int32_t stopAtStage;           // 0: none
        const wchar_t* stopAtItemPath; // a stop as the first item below this folder path is shown
        bool stopInNtfsScan;           // a stop at the NTFS volume's MFT record 20
        bool volumesShown;
    };
    const Case cases[] = {{"assignment", 0x1005, nullptr, false, false},
                          {"volumes", 0x1006, nullptr, false, false},
                          {"NTFS scan", 0, nullptr, true, true},
                          {"FAT32 tree", 0, L"physical.img_63:\\", false, true},
                          {"leftovers", 0x1007, nullptr, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_selection.SelectedPhysicalDisks.clear();
        m_items.clear();
        m_announced.clear();
        if (!SelectFixture("physical"))
            GTEST_SKIP() << "fixture image missing";
        m_engine.Progress.CancelFlag = 0;
        bool stopped = false;
        m_engine.WalkStepTaken = [&](uint64_t record) {
            if (c.stopInNtfsScan && record == 20 && !stopped) {
                stopped = true;
                m_engine.Progress.AskFullStop();
            }
        };
        m_engine.Run(
            [&](SearchProgress* progress) {
                if (progress->StageCode >= 0x1000 && progress->StageCode < 0x1008)
                    m_announced.emplace_back(progress->StageCode.load(), progress->TargetIndex.load());
                if (progress->StageCode == c.stopAtStage && !stopped) {
                    stopped = true;
                    m_engine.Progress.AskFullStop();
                }
            },
            [&](ResultSet* set, FoundItem* item) {
                if (item == nullptr)
                    return;
                m_items.push_back(*item);
                set->Append(*item);
                if (c.stopAtItemPath != nullptr && item->FolderPath.Text().starts_with(c.stopAtItemPath) &&
                    !stopped) {
                    stopped = true;
                    m_engine.Progress.AskFullStop();
                }
            });
        m_engine.Progress.CancelFlag = 0;
        m_engine.WalkStepTaken = nullptr;
        ASSERT_TRUE(stopped);
        const size_t files = static_cast<size_t>(std::count_if(
            m_items.begin(), m_items.end(), [](const FoundItem& item) { return !item.IsFolder; }));
        EXPECT_EQ(m_engine.Progress.FilesFound.load(), files);
        EXPECT_NE(Find(L"Disk0:\\", L"[Lost Files]"), nullptr);
        std::set<uint64_t> sectors;
        for (const FoundItem* item : In(L"Disk0:\\[Lost Files]")) {
            sectors.insert(item->FirstCluster);
            EXPECT_GT(item->FirstCluster, 186368u); // inside the copy or after it, never in a volume
        }
        EXPECT_EQ(In(L"Disk0:\\[Lost Files]").size(), 3u);
        EXPECT_EQ(sectors.size(), 3u);
        EXPECT_TRUE(sectors.count(300000)); // the picture after the last partition
        EXPECT_EQ(VolumeStarts().empty(), !c.volumesShown);
        // PHOTO.JPG, named in the FAT32 volume's tree, never shows as found by its signature.
        EXPECT_EQ(std::count_if(m_items.begin(), m_items.end(),
                                [](const FoundItem& item) { return item.Size == 8506; }),
                  0);
    }
    // What is shown is recovered as it lies on the disk.
    const fs::path folder = Recover([](const FoundItem& item) { return item.FirstCluster == 300000; });
    std::string expected;
    for (const ManifestEntry& row : ondrevo::test::ReadManifest("physical"))
        if (row.path == "/after the last partition.jpg")
            expected = row.md5;
    EXPECT_FALSE(expected.empty());
    for (const FoundItem* item : In(L"Disk0:\\[Lost Files]"))
        if (item->FirstCluster == 300000) {
            EXPECT_EQ(Md5OfBytes(FileBytes(folder / "Disk0" / "[Lost Files]" / fs::path(item->Name), 6602)),
                      expected);
        }
}

TEST_F(PhysicalSearchTest, AStopDuringTheRawPassShowsTheFilesFoundSoFar)
{
    // A disk far larger than the pass gets through before the stop: its pictures lie in the first
    // sectors, the rest is a hole of the build disk.
    const fs::path fixture = ondrevo::test::FixtureImage("physical-novolume");
    if (fixture.empty())
        GTEST_SKIP() << "fixture image missing";
    const fs::path image = m_dir / "large.img";
    fs::copy_file(fixture, image);
    fs::resize_file(image, uint64_t{16} << 30);
    ASSERT_TRUE(Select(image));
    std::atomic<bool> ended{false};
    std::thread stopper([&] {
        // The stop comes once the search page would count a file.
        while (m_engine.Progress.FilesFound.load() == 0 && !ended)
            std::this_thread::yield();
        m_engine.Progress.CancelFlag = 1;
    });
    Run();
    ended = true;
    stopper.join();
    m_engine.Progress.ClearStop();
    EXPECT_EQ(m_announced, (std::vector<std::pair<int32_t, uint32_t>>{
                               {0x1004, 0}, {0x1005, 1}, {0x1006, 2}, {0x1007, 3}}));
    const uint32_t found = m_engine.Progress.FilesFound.load();
    ASSERT_GE(found, 1u);
    EXPECT_NE(Find(L"Disk0:\\", L"[Lost Files]"), nullptr);
    const auto lost = In(L"Disk0:\\[Lost Files]");
    ASSERT_EQ(lost.size(), found);
    EXPECT_EQ(lost[0]->Name, L"file000001.jpg");
    EXPECT_EQ(lost[0]->FirstCluster, 16u);
}

TEST_F(PhysicalSearchTest, CopiesOfABootSectorShowEachFoundFileOnceAndWhole)
{
    // 40 copies of the FAT16 boot sector, other serials, every 8 sectors before the real volume at
    // 34760: each reads as a volume overlapping the real one with its clusters shifted, the farthest
    // ending inside the deleted pictures.
    if (!SelectFixture("physical-boot-copies"))
        GTEST_SKIP() << "fixture image missing";
    OpenLog(Overwrite);
    Run();
    const std::wstring real = L"physical-boot-copies.img_34760:\\";
    std::map<std::string, std::string> md5s;
    for (const ManifestEntry& row : ondrevo::test::ReadManifest("physical-boot-copies")) {
        if (row.kind != "file" && row.kind != "folder")
            continue;
        SCOPED_TRACE(row.path);
        auto [folder, name] = ItemPath(L"physical-boot-copies.img_34760", row.path);
        if (row.deleted)
            name = DeletedShortName(name);
        const FoundItem* item = Find(folder, name);
        ASSERT_NE(item, nullptr) << Listing();
        EXPECT_EQ(item->Size, row.size);
        // Each once: the copies show nothing, not even "[Lost Files]".
        EXPECT_EQ(Count([&](const FoundItem& other) { return other.Name == name; }), 1u) << Listing();
        if (row.deleted)
            md5s[ondrevo::WideToUtf8(name)] = row.md5;
    }
    EXPECT_EQ(
        Count([](const FoundItem& item) { return item.Extension == L"png" || item.Name.ends_with(L".PNG"); }),
        3u)
        << Listing();
    EXPECT_EQ(Count([](const FoundItem& item) { return item.ItemKind == FoundItemKind::LostFilesFolder; }),
              1u)
        << Listing();
    EXPECT_NE(Find(real, L"[Lost Files]"), nullptr);
    EXPECT_EQ(m_items.size(), 7u) << Listing();

    const fs::path folder = Recover([](const FoundItem& item) { return item.Name.ends_with(L".PNG"); });
    for (const auto& [name, md5] : md5s) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Md5OfBytes(FileBytes(folder / "physical-boot-copies.img_34760" / name)), md5);
    }
}

TEST_F(PhysicalSearchTest, AFileOfNestedVolumesIsShownOnceInTheInnermostThatHoldsItWhole)
{
    // A FAT16 volume at 2048 holds two FAT16 volumes as image files, at 2148 and 10340. The deleted
    // picture of the first starts a cluster of both it and the outer volume; a picture in the last
    // sectors of the second runs on past its end into the outer volume.
    if (!SelectFixture("physical-nested"))
        GTEST_SKIP() << "fixture image missing";
    OpenLog(Overwrite);
    Run();
    std::string pastTheEndMd5;
    for (const ManifestEntry& row : ondrevo::test::ReadManifest("physical-nested"))
        if (row.kind == "content")
            pastTheEndMd5 = row.md5;

    EXPECT_EQ(VolumeStarts(), (std::multiset<uint64_t>{2048, 2148, 10340}));
    EXPECT_EQ(Count([](const FoundItem& item) { return item.Size == 4908; }), 1u) << Listing();
    EXPECT_NE(Find(L"physical-nested.img_2148:\\", L"_IC.PNG"), nullptr) << Listing();
    const auto outerLost = In(L"physical-nested.img_2048:\\[Lost Files]");
    ASSERT_EQ(outerLost.size(), 1u) << Listing();
    EXPECT_EQ(outerLost[0]->Size, 4598u);
    EXPECT_TRUE(In(L"physical-nested.img_10340:\\[Lost Files]").empty()) << Listing();
    // The second inner volume keeps its live root although the raw pass gave it nothing.
    for (const wchar_t* inner : {L"physical-nested.img_2148:\\", L"physical-nested.img_10340:\\"}) {
        EXPECT_NE(Find(inner, L"INSIDE.TXT"), nullptr) << Listing();
        EXPECT_NE(Find(inner, L"[Lost Files]"), nullptr) << Listing();
    }

    const std::wstring name = outerLost[0]->Name;
    const fs::path folder = Recover([&](const FoundItem& item) { return item.Name == name; });
    EXPECT_EQ(Md5OfBytes(FileBytes(folder / "physical-nested.img_2048" / "[Lost Files]" / fs::path(name))),
              pastTheEndMd5);
}

TEST_F(PhysicalSearchTest, AWindowsDiskHoldsOneNtfsVolume)
{
    ONDREVO_REQUIRE_TESTDATA();
    const fs::path image = ondrevo::test::UnpackedGzip(ondrevo::test::TestDataDir() / "ntfs" / "windows10" /
                                                           "ntfs-lastaccess.raw.gz",
                                                       "ntfs-lastaccess.raw");
    if (!Select(image))
        GTEST_SKIP() << "sample missing";
    OpenLog(OverwriteDebug);
    Run();
    // Its backup boot sector in the partition's last sector repeats it.
    EXPECT_EQ(VolumeStarts(), (std::multiset<uint64_t>{128}));
    EXPECT_NE(LogText().find("(518271) NTFS logical disk"), std::string::npos);
}

TEST_F(PhysicalSearchTest, AFoundFatVolumeListsEveryDeletedFileOfItsFastSearchUnderTheSamePath)
{
    // Volumes of 512-byte clusters at 2048 whose folders (the FAT32 root among them) lie over
    // clusters apart, with deleted files in every part and folders named only in later parts.
    const std::pair<const char*, FileSystemKind> disks[] = {
        {"physical-fragmented-fat16", FileSystemKind::FAT16},
        {"physical-fragmented-fat32", FileSystemKind::FAT32}};
    for (const auto& [name, kind] : disks) {
        SCOPED_TRACE(name);
        const fs::path disk = ondrevo::test::FixtureImage(name);
        if (disk.empty())
            GTEST_SKIP() << "fixture image missing";
        uint64_t volumeBytes = 0;
        for (const ManifestEntry& row : ondrevo::test::ReadManifest(name))
            if (row.kind == "volume" && row.volume == 1)
                volumeBytes = row.size;
        const fs::path volume = m_dir / "volume.img";
        {
            std::ofstream(volume, std::ios::binary) << FileBytes(disk).substr(2048 * 512, volumeBytes);
        }
        m_items.clear();
        m_selection.SelectedPhysicalDisks.clear();
        m_selection.CurrentSearchMethod = SearchMethod::Fast;
        SelectVolumePath(volume, kind);
        RunAndKeep([this](const FoundItem& item) { m_items.push_back(item); });
        const std::set<std::string> fast = ItemsBelow(L"volume.img", true);

        m_items.clear();
        m_selection.SelectedLogicalDisks.clear();
        m_selection.CurrentSearchMethod = SearchMethod::Complete;
        ASSERT_TRUE(Select(disk));
        Run();
        const std::set<std::string> whole = ItemsBelow(Wide(std::string(name) + ".img_2048"), true);
        std::string missing;
        for (const std::string& item : fast)
            if (!whole.count(item))
                missing += item + "\n";
        EXPECT_GE(fast.size(), 20u);
        EXPECT_TRUE(missing.empty()) << "not listed by the whole-disk search:\n" << missing << Listing();
    }
}

TEST_F(PhysicalSearchTest, AFoundFatVolumeWithoutAFatToFollowRebuildsItsFoldersFromWhatWasFound)
{
    // The root's first entry is a lower-case 8.3 name, so the root does not look like a folder to
    // the raw pass: with its FAT the volume's live tree is read from the root all the same; with
    // both FAT copies lost, its folders are rebuilt from their "." entries alone, below "[Lost Files]".
    const fs::path fixture = ondrevo::test::FixtureImage("physical-nolabel");
    if (fixture.empty())
        GTEST_SKIP() << "fixture image missing";
    const std::string boot = FileBytes(fixture).substr(2048 * 512, 512);
    const uint64_t reserved = static_cast<uint8_t>(boot[0x0E]) | static_cast<uint8_t>(boot[0x0F]) << 8;
    const uint64_t fatSize = static_cast<uint8_t>(boot[0x24]) | static_cast<uint8_t>(boot[0x25]) << 8;
    for (const bool fatLost : {false, true}) {
        SCOPED_TRACE(fatLost);
        const fs::path image = CopyOfFixture("physical-nolabel", m_dir, "nolabel.img");
        if (fatLost)
            ZeroSectors(image, {2048 + reserved, 2048 + reserved + fatSize});
        m_items.clear();
        m_selection.SelectedPhysicalDisks.clear();
        ASSERT_TRUE(Select(image));
        Run();
        const std::wstring root = L"nolabel.img_2048:\\";
        if (!fatLost) {
            EXPECT_NE(Find(root, L"hello.txt"), nullptr) << Listing();
            EXPECT_NE(Find(root + L"Sub", L"inner.txt"), nullptr) << Listing();
            EXPECT_TRUE(In(root + L"[Lost Files]").empty()) << Listing();
        } else {
            EXPECT_EQ(Find(root, L"hello.txt"), nullptr) << Listing();
            ASSERT_NE(Find(root + L"[Lost Files]", L"$$$Folder00000001"), nullptr) << Listing();
            EXPECT_NE(Find(root + L"[Lost Files]\\$$$Folder00000001", L"inner.txt"), nullptr) << Listing();
        }
    }
}

// A FAT32 copy whose copy field names no place, with neither its volume's boot sector, nor its FAT,
// nor a partition entry left to say where the volume starts: no volume is shown, rather than one
// that starts at the copy and reads every cluster 6 sectors off.
TEST_F(PhysicalSearchTest, ACopyNamingNoPlaceWithoutItsVolumeShowsNoVolume)
{
    const fs::path image = CopyOfFixture("physical-fragmented-fat32", m_dir, "disk.img");
    if (image.empty())
        GTEST_SKIP() << "fixture image missing";
    const std::string boot = FileBytes(image).substr(2048 * 512, 512);
    const uint64_t reserved = static_cast<uint8_t>(boot[0x0E]) | static_cast<uint8_t>(boot[0x0F]) << 8;
    ZeroSectors(image, {0, 2048, 2048 + reserved});
    ZeroCopyField(image, 2054);
    ASSERT_TRUE(Select(image));
    OpenLog(Overwrite);
    Run();
    const std::string log = LogText();
    EXPECT_TRUE(VolumeStarts().empty()) << log;
    EXPECT_NE(
        log.find("Boot sector at sector 2054 names no place for its copy, and no FAT lies where it says, "
                 "counted from it or from 6 sectors before it: it is passed over"),
        std::string::npos)
        << log;
}

TEST_F(PhysicalSearchTest, AVolumeWhoseBootSectorIsLostIsPlacedByItsCopy)
{
    // A FAT32 volume keeps a copy of its boot sector 6 sectors on; an NTFS volume in the sector after
    // those it counts. With the volume's own boot sector zeroed, the copy places it where the
    // partition entry says it starts, or, with the partition table zeroed too, where its FAT or its
    // $MFT lies; once the volume opens from its copy, it lists what the sound disk lists, live files
    // as live. A FAT32 copy whose copy field (0x32) was left 0 is the volume's copy all the same.
    struct Case
    {
        const char* fixture;
        uint64_t start;
        uint64_t copy;
        uint64_t openSize; // the partition's bytes, its copy in its last sector
        bool tableLost;
        bool copyFieldZeroed;
    };
    const Case cases[] = {{"physical-fragmented-fat32", 2048, 2054, 71680 * 512, false, false},
                          {"physical-fragmented-fat32", 2048, 2054, 71680 * 512, true, false},
                          {"physical-fragmented-fat32", 2048, 2054, 71680 * 512, false, true},
                          {"physical-fragmented-fat32", 2048, 2054, 71680 * 512, true, true},
                          {"physical", 83968, 149503, 65536 * 512, false, false},
                          {"physical", 83968, 149503, 65536 * 512, true, false}};
    std::map<std::string, std::set<std::string>> sound;
    std::map<std::string, std::set<std::string>> soundDeleted;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + (c.tableLost ? " without its partition table" : "") +
                     (c.copyFieldZeroed ? ", its copy naming no place" : ""));
        const fs::path image = CopyOfFixture(c.fixture, m_dir, "disk.img");
        if (image.empty())
            GTEST_SKIP() << "fixture image missing";
        const std::wstring source = L"disk.img_" + std::to_wstring(c.start);
        m_items.clear();
        m_selection.SelectedPhysicalDisks.clear();
        ASSERT_TRUE(Select(image));
        if (!sound.count(c.fixture)) {
            Run();
            sound[c.fixture] = ItemsBelow(source);
            soundDeleted[c.fixture] = ItemsBelow(source, true);
            ASSERT_FALSE(sound[c.fixture].empty()) << Listing();
            m_items.clear();
        }
        ZeroSectors(image, {c.start});
        if (c.tableLost)
            ZeroSectors(image, {0});
        if (c.copyFieldZeroed)
            ZeroCopyField(image, c.copy);
        theLog.Close();
        OpenLog(Overwrite);
        Run();
        const std::string log = LogText();
        EXPECT_NE(log.find("Boot sector at sector " + std::to_string(c.copy) +
                           " is a copy: its logical disk starts at sector " + std::to_string(c.start)),
                  std::string::npos)
            << log;
        // The FAT32 volume is opened where it starts, not at its copy (the NTFS one only once it opens).
        if (c.copy == 2054) {
            EXPECT_EQ(VolumeStarts(), (std::multiset<uint64_t>{2048})) << log;
        }
        if (!VolumeOpens(image, c.start, c.openSize)) {
            EXPECT_NE(log.find("Could not open logical disk at sector " + std::to_string(c.start)),
                      std::string::npos)
                << log;
            continue; // a volume is not yet opened from its boot sector's copy
        }
        EXPECT_EQ(ItemsBelow(source), sound[c.fixture]) << Listing();
        EXPECT_EQ(ItemsBelow(source, true), soundDeleted[c.fixture]) << Listing();
        if (c.copy != 2054 || !ondrevo::test::ToolAvailable("fls"))
            continue;
        // The Sleuth Kit reads the damaged volume from its copy too: each file it lists is listed.
        const auto fls = ondrevo::test::RunTool({"fls", "-rp", "-o", "2048", image.string()});
        ASSERT_TRUE(fls.has_value());
        std::istringstream lines(*fls);
        std::string line;
        size_t files = 0;
        while (std::getline(lines, line)) {
            const size_t tab = line.find('\t');
            const std::string path = tab == std::string::npos ? "" : line.substr(tab + 1);
            if (!line.starts_with("r/r") || path.starts_with("$") || path.find("(Volume Label") != path.npos)
                continue;
            ++files;
            std::wstring folder = source + L":\\";
            const size_t slash = path.rfind('/');
            if (slash != std::string::npos)
                folder += Wide(path.substr(0, slash));
            std::replace(folder.begin(), folder.end(), L'/', L'\\');
            EXPECT_NE(Find(folder, Wide(path.substr(slash == std::string::npos ? 0 : slash + 1))), nullptr)
                << line;
        }
        EXPECT_GE(files, 100u);
    }
}

} // namespace
