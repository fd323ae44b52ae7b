#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "FailingDiskSearch.h"
#include "PrivateEngineTest.h"
#include "disk/LogicalDisk.h"
#include "disk/SectorRangeRead.h"
#include "engine/SearchEngine.h"
#include "engine/SearchSelectionFolders.h"
#include "engine/UndeleteWriter.h"
#include "engine/complete/VolumeBlockReader.h"
#include "engine/fast/ItemTypingQueue.h"
#include "foundation/LogFile.h"
#include "platform/ErrorText.h"
#include "platform/UniqueFd.h"
#include "support/FailingSectors.h"
#include "support/Files.h"
#include "support/FixtureImages.h"
#include "support/FuseFailingImage.h"
#include "support/ManifestPath.h"

// A Complete Search of a disk with bad sectors finds what it finds on the same disk with those
// sectors zeroed (the "zeroed twin"), except what the bad sectors themselves hold, and names each
// run of bad sectors once in its log.
using namespace failing_disk;

namespace {

// The runs of consecutive sectors in bad, as [first, last].
std::vector<std::pair<uint64_t, uint64_t>> RunsOf(const std::set<uint64_t>& bad)
{
    std::vector<std::pair<uint64_t, uint64_t>> runs;
    for (const uint64_t sector : bad) {
        if (!runs.empty() && runs.back().second + 1 == sector)
            runs.back().second = sector;
        else
            runs.emplace_back(sector, sector);
    }
    return runs;
}

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

struct BadSectorCase
{
    const char* Name;
    const char* Fixture;
    bool WholeDisk;
    FileSystemKind Kind;
    // The bad sectors, from the first sector of the picture the case is about.
    std::function<std::set<uint64_t>(uint64_t picture)> Bad;
    // Whether the bad sectors lie inside a file found, whose size may then differ from the twin's.
    bool HitsAFile;
};

// The first sector of a picture that lies alone in free space: a signature-only JPEG of the FAT32
// volume, and the JPEG after the last partition of the whole disk.
uint64_t PictureSector(const BadSectorCase& c, const fs::path& image)
{
    if (c.WholeDisk)
        return 300000;
    CLogicalDisk disk;
    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = image.wstring();
    if (disk.Open(source) != 0)
        return 0;
    return disk.FirstDataSector + (9000 - 2) * disk.SectorsPerCluster;
}

std::set<uint64_t> Range(uint64_t first, uint64_t count, uint64_t step = 1)
{
    std::set<uint64_t> sectors;
    for (uint64_t s = first; s < first + count; s += step)
        sectors.insert(s);
    return sectors;
}

const BadSectorCase kBadSectorCases[] = {
    {"volume, just before a picture", "complete-fat32", false, FileSystemKind::FAT32,
     [](uint64_t p) { return Range(p - 1, 1); }, false},
    {"volume, in a picture's header", "complete-fat32", false, FileSystemKind::FAT32,
     [](uint64_t p) { return Range(p + 1, 1); }, true},
    {"disk, just before a picture", "physical", true, FileSystemKind::Unknown,
     [](uint64_t p) { return Range(p - 1, 1); }, false},
    {"disk, in a picture's header", "physical", true, FileSystemKind::Unknown,
     [](uint64_t p) { return Range(p + 1, 1); }, true},
    {"volume, 100 in a row and a picture 88 sectors after", "complete-fat32", false, FileSystemKind::FAT32,
     [](uint64_t p) { return Range(p - 188, 100); }, false},
    {"disk, 100 in a row and a picture 88 sectors after", "physical", true, FileSystemKind::Unknown,
     [](uint64_t p) { return Range(p - 188, 100); }, false},
    {"volume, every 8th sector across 1 MiB before a picture", "complete-fat32", false, FileSystemKind::FAT32,
     [](uint64_t p) { return Range(p - 2047, 2048, 8); }, false},
    {"disk, every 8th sector across 1 MiB before a picture", "physical", true, FileSystemKind::Unknown,
     [](uint64_t p) { return Range(p - 2047, 2048, 8); }, false},
    {"volume, its boot sector", "complete-fat32", false, FileSystemKind::FAT32,
     [](uint64_t) { return Range(0, 1); }, false},
    {"disk, its partition table", "physical", true, FileSystemKind::Unknown,
     [](uint64_t) { return Range(0, 1); }, false},
};

} // namespace

// Each case searched twice: on the image with the sectors zeroed, and on the same image with them
// failing as on a real disk. The same items are found (sizes too, unless the sectors lie inside a
// file), each run of bad sectors is named once, and no read of a cluster is logged beside it.
TEST_P(FailingDiskSearchTest, FindsWhatTheZeroedTwinGivesAndNamesEachRunOnce)
{
    for (const BadSectorCase& c : kBadSectorCases) {
        SCOPED_TRACE(c.Name);
        const fs::path fixture = ondrevo::test::FixtureImage(c.Fixture);
        if (fixture.empty())
            GTEST_SKIP() << "fixture image missing";
        // Both copies have the same file name: it is the source's name in every item path.
        const fs::path bad = m_dir / "bad" / "disk.img";
        const fs::path zeroed = m_dir / "zeroed" / "disk.img";
        fs::remove_all(bad.parent_path());
        fs::remove_all(zeroed.parent_path());
        fs::create_directories(bad.parent_path());
        fs::create_directories(zeroed.parent_path());
        fs::copy_file(fixture, bad);
        fs::copy_file(fixture, zeroed);
        const uint64_t picture = PictureSector(c, bad);
        ASSERT_GT(picture, 2048u);
        const std::set<uint64_t> sectors = c.Bad(picture);
        ZeroSectors(zeroed, sectors);

        const Outcome twin = Search(zeroed, c.WholeDisk, c.Kind, "zeroed.log");
        Outcome failing;
        std::string skip;
        if (!WithBadSectors(
                bad, sectors,
                [&](const fs::path& path) { failing = Search(path, c.WholeDisk, c.Kind, "bad.log"); }, skip))
            GTEST_SKIP() << skip;
        const auto names = [](const std::multiset<std::string>& items) {
            std::multiset<std::string> out;
            for (const std::string& item : items)
                out.insert(item.substr(0, item.rfind('|')));
            return out;
        };
        if (c.HitsAFile)
            EXPECT_EQ(names(failing.Items), names(twin.Items)) << failing.Log;
        else
            EXPECT_EQ(failing.Items, twin.Items) << failing.Log;

        // Every opening of a whole disk reads its partition table, so a bad sector 0 is named by
        // each; any other run once.
        const size_t openings = c.WholeDisk ? Occurrences(failing.Log, "Opening physical disk") : 1;
        const auto runs = RunsOf(sectors);
        size_t lines = 0;
        for (const auto& [first, last] : runs) {
            const std::string line = "Could not read sectors " + std::to_string(first) + " to " +
                                     std::to_string(last) + " of the ";
            const size_t expected = first == 0 && c.WholeDisk ? openings : 1;
            EXPECT_EQ(Occurrences(failing.Log, line), expected) << line << "\n" << failing.Log;
            lines += expected;
        }
        EXPECT_EQ(Occurrences(failing.Log, "Could not read sectors "), lines) << failing.Log;
        EXPECT_EQ(Occurrences(failing.Log, "ReadSectors"), 0u) << failing.Log;
        EXPECT_EQ(Occurrences(failing.Log, "given up"), 0u) << failing.Log;

        // The run's results say once, of the disk the user chose, that it had sectors that could not
        // be read (or, where its boot sector is one of them, that it could not be read at all); the
        // twin's say nothing.
        EXPECT_TRUE(twin.WithUnreadableSectors.empty());
        ASSERT_EQ(failing.Unreadable.size() + failing.WithUnreadableSectors.size(), 1u) << failing.Log;
        const DiskSource& noted =
            failing.Unreadable.empty() ? failing.WithUnreadableSectors[0] : failing.Unreadable[0].Source;
        EXPECT_EQ(noted.Kind,
                  c.WholeDisk ? DiskSourceKind::PhysicalDiskImage : DiskSourceKind::LogicalDiskImage);
        EXPECT_EQ(fs::path(noted.ImagePath).filename(), "disk.img");
    }
}

// A disk that fails everywhere is no blank disk: the log says that it could not be read, with the
// error, once, no search takes it for a disk of an unknown file system, and the run notes the disk
// as unreadable with the error for the windows. The drive list gives such a volume no file system.
TEST_P(FailingDiskSearchTest, ADiskThatCannotBeReadAtAllSaysSoWithTheError)
{
    struct Case
    {
        const char* Fixture;
        bool WholeDisk;
        FileSystemKind Kind;
        SearchMethod Method;
        const char* Line;
    };
    const char* const bootSectorLine =
        "CLogicalDisk::Open: could not read boot sector: the disk could not be read: ";
    const Case cases[] = {
        {"complete-fat32", false, FileSystemKind::FAT32, SearchMethod::Complete, bootSectorLine},
        {"complete-fat32", false, FileSystemKind::Unknown, SearchMethod::Complete, bootSectorLine},
        {"complete-ntfs", false, FileSystemKind::NTFS, SearchMethod::Fast, bootSectorLine},
        {"complete-ntfs", false, FileSystemKind::Unknown, SearchMethod::Fast, bootSectorLine},
        {"bins-fat32", false, FileSystemKind::FAT32, SearchMethod::RecycleBin, bootSectorLine},
        {"physical", true, FileSystemKind::Unknown, SearchMethod::Complete,
         "CPhysicalDisk::Open: could not read sector 0: the disk could not be read: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fixture);
        const fs::path fixture = ondrevo::test::FixtureImage(c.Fixture);
        if (fixture.empty())
            GTEST_SKIP() << "fixture image missing";
        const fs::path image = m_dir / "dead.img";
        fs::remove(image);
        fs::copy_file(fixture, image);
        Outcome dead;
        fs::path searched;
        std::string skip;
        if (!WithBadSectors(
                image, Range(0, fs::file_size(image) / kSector),
                [&](const fs::path& path) {
                    searched = path;
                    dead = Search(path, c.WholeDisk, c.Kind, "dead.log", c.Method);
                },
                skip))
            GTEST_SKIP() << skip;
        EXPECT_TRUE(dead.Items.empty()) << dead.Log;
        const std::string error = "(errno = " + std::to_string(EIO) + ")";
        // Each of the three bin folders opens its volume anew.
        const size_t opens = c.Method == SearchMethod::RecycleBin ? 3 : 1;
        EXPECT_EQ(Occurrences(dead.Log, std::string(c.Line)), opens) << dead.Log;
        EXPECT_NE(dead.Log.find(std::string(c.Line) + ondrevo::platform::SystemErrorText(EIO) + " " + error),
                  std::string::npos)
            << dead.Log;
        EXPECT_EQ(Occurrences(dead.Log, "Could not read sectors 0 to 0 of "), opens) << dead.Log;
        EXPECT_EQ(Occurrences(dead.Log, "Unknown file system"), 0u) << dead.Log;
        EXPECT_EQ(Occurrences(dead.Log, "ReadSectors"), 0u) << dead.Log;
        ASSERT_EQ(dead.Unreadable.size(), 1u) << dead.Log;
        // It could not be read at all: that says more than "some sectors could not be read".
        EXPECT_TRUE(dead.WithUnreadableSectors.empty()) << dead.Log;
        EXPECT_EQ(dead.Unreadable[0].Error, EIO);
        if (c.Method == SearchMethod::RecycleBin)
            EXPECT_EQ(dead.Unreadable[0].Source.DriveLetter, 'C');
        else
            EXPECT_EQ(dead.Unreadable[0].Source.ImagePath, searched.wstring());
    }

    // A partition of a failing disk image: its disk does not open, and the volume gives that error.
    const fs::path physical = ondrevo::test::FixtureImage("physical");
    std::string skip;
    int partitionError = 0;
    if (!WithBadSectors(
            physical, Range(0, fs::file_size(physical) / kSector),
            [&](const fs::path& path) {
                DiskSource partition;
                partition.Kind = DiskSourceKind::PartitionInPhysicalDiskImage;
                partition.ImagePath = path.wstring();
                partition.StartSector = 2048;
                partition.Size = 1 << 20;
                CLogicalDisk disk;
                EXPECT_EQ(disk.Open(partition), BootSectorUnreadable);
                partitionError = disk.OpenError();
            },
            skip))
        GTEST_SKIP() << skip;
    EXPECT_EQ(partitionError, EIO);

    // A blank disk reads: it holds an unknown file system, and nothing is noted as unreadable.
    const fs::path blank = m_dir / "blank.img";
    std::ofstream(blank, std::ios::binary | std::ios::trunc).close();
    fs::resize_file(blank, 4 << 20);
    for (const bool wholeDisk : {false, true}) {
        const Outcome outcome = Search(blank, wholeDisk, FileSystemKind::Unknown, "blank.log",
                                       wholeDisk ? SearchMethod::Complete : SearchMethod::Fast);
        EXPECT_TRUE(outcome.Unreadable.empty()) << outcome.Log;
        EXPECT_EQ(Occurrences(outcome.Log, "could not be read"), 0u) << outcome.Log;
        if (!wholeDisk) {
            EXPECT_EQ(Occurrences(outcome.Log, "Unknown file system (0)"), 1u) << outcome.Log;
        }
    }
}

// A search of a failing block device: a read-only loop device over the failing image, with 512- and
// 4096-byte logical sectors, so that the kernel's block layer and page cache lie between. Each bad
// sector is asked for at most twice, counted on the FUSE file system's log of requests (the page
// cache reads ahead, and asks for a page that failed once more), and the search finds what it finds
// on the zeroed twin, every logical sector that holds a bad one zeroed, its items whole.
TEST_P(FailingDiskSearchTest,
       ASearchOfAFailingBlockDeviceAsksEachBadSectorAtMostTwiceAndFindsWhatItsTwinFinds)
{
    if (GetParam() != Through::Fuse)
        GTEST_SKIP() << "a block device is served through FUSE";
    const fs::path fixture = ondrevo::test::FixtureImage("complete-ntfs");
    if (fixture.empty())
        GTEST_SKIP() << "fixture image missing";
    const fs::path image = m_dir / "served" / "disk.img";
    fs::create_directories(image.parent_path());
    fs::copy_file(fixture, image, fs::copy_options::overwrite_existing);
    uint64_t mftSector = 0;
    {
        CLogicalDisk disk;
        ASSERT_EQ(disk.Open(VolumeImageSource(image)), 0);
        mftSector = disk.MftCluster * disk.SectorsPerCluster;
    }
    const uint64_t bytes = fs::file_size(image);
    // Some in the $MFT (records read by the fast pass and the raw pass's threads at once), the rest
    // scattered, none in the boot sector.
    std::set<uint64_t> bad = {mftSector + 60, mftSector + 61, mftSector + 64, mftSector + 71};
    std::mt19937_64 random(60);
    while (bad.size() < 4 + bytes / kSector / 500)
        bad.insert(16 + random() % (bytes / kSector - 16));
    for (const uint32_t sectorBytes : {512u, 4096u}) {
        SCOPED_TRACE(sectorBytes);
        std::set<uint64_t> lost;
        for (const uint64_t sector : bad)
            for (uint64_t s = sector / (sectorBytes / kSector) * (sectorBytes / kSector);
                 s < (sector / (sectorBytes / kSector) + 1) * (sectorBytes / kSector); ++s)
                lost.insert(s);
        const fs::path zeroed = m_dir / "zeroed" / "disk.img";
        fs::create_directories(zeroed.parent_path());
        fs::copy_file(image, zeroed, fs::copy_options::overwrite_existing);
        ZeroSectors(zeroed, lost);
        const Outcome twin = Search(zeroed, false, FileSystemKind::NTFS, "zeroed.log");

        ondrevo::test::FuseFailingOptions options;
        options.LogCalls = true;
        ondrevo::test::CFuseFailingImage failing(image, {bad.begin(), bad.end()}, options);
        ONDREVO_REQUIRE_FUSE(failing);
        SCOPED_TRACE(failing.ErrorOutput());
        ondrevo::test::CLoopDevice loop(failing.Path(), sectorBytes);
        if (loop.Device().empty())
            GTEST_SKIP() << "no loop device here: " << loop.WhyNot();
        ForgetUnreadableSectors();
        const Outcome outcome =
            Search(loop.Device(), false, FileSystemKind::NTFS, "bad.log", SearchMethod::Complete, bytes);
        EXPECT_EQ(outcome.Items, twin.Items) << outcome.Log;

        const std::vector<ondrevo::test::FuseReadCall> calls = failing.Calls();
        EXPECT_EQ(ondrevo::test::SectorsAskedMoreThan(calls, bad, 2), "");
        std::map<size_t, size_t> sectorsByRequests;
        for (const auto& [sector, requests] : ondrevo::test::RequestsPerBadSector(calls, bad))
            ++sectorsByRequests[requests];
        std::string histogram;
        for (const auto& [requests, sectors] : sectorsByRequests)
            histogram += " " + std::to_string(requests) + ":" + std::to_string(sectors);
        std::printf("%u-byte sectors: %zu bad sectors, requests per bad sector:%s\n", sectorBytes, bad.size(),
                    histogram.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Reads, FailingDiskSearchTest, ::testing::Values(Through::ReadFilter, Through::Fuse),
                         [](const ::testing::TestParamInfo<Through>& info) {
                             return info.param == Through::Fuse ? "ThroughFuse" : "ThroughTheReadFilter";
                         });

namespace {

// What a failing disk costs: failed reads, counted on the FUSE file system's own log of the read
// requests it answered.
class FailingDiskCostTest : public PrivateEngineTest
{
protected:
    FailingDiskCostTest() : PrivateEngineTest("failingcost")
    {
        SetPreference(L"Skip overwritten files", 0);
        SetPreference(L"Skip files with overwritten first cluster", 0);
    }
    ~FailingDiskCostTest() override { theLog.Close(); }

    // A copy of the fixture to serve, under its own folder.
    fs::path CopyOf(const char* fixture)
    {
        const fs::path image = ondrevo::test::FixtureImage(fixture);
        if (image.empty())
            return {};
        const fs::path copy = m_dir / "served" / "disk.img";
        fs::create_directories(copy.parent_path());
        fs::copy_file(image, copy, fs::copy_options::overwrite_existing);
        return copy;
    }

    void SelectVolume(const fs::path& image)
    {
        DiskSource source = VolumeImageSource(image);
        source.Size = fs::file_size(image);
        source.FileSystem = FileSystemKind::FAT32;
        m_selection.CurrentSearchMethod = SearchMethod::Complete;
        m_selection.SelectedLogicalDisks = {source};
    }

    void OpenLog(const std::string& name)
    {
        EXPECT_EQ(
            theLog.Open((m_dir / name).wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"a", L"b", L"c", L"d"),
            0);
    }

    std::string CloseLog(const std::string& name)
    {
        theLog.Close();
        return ondrevo::test::FileBytes(m_dir / name);
    }

    // A Complete Search of image served with bad failing, the source selected by select from the
    // served path; then each bad sector was asked for at most twice.
    void ExpectASearchAsksForEachBadSectorAtMostTwice(const fs::path& image, const std::set<uint64_t>& bad,
                                                      const std::function<void(const fs::path&)>& select)
    {
        ondrevo::test::FuseFailingOptions options;
        options.LogCalls = true;
        ondrevo::test::CFuseFailingImage failing(image, {bad.begin(), bad.end()}, options);
        ONDREVO_REQUIRE_FUSE(failing);
        SCOPED_TRACE(failing.ErrorOutput());
        select(failing.Path());
        m_selection.CurrentSearchMethod = SearchMethod::Complete;
        OpenLog("search.log");
        m_engine.Run([](SearchProgress*) {}, [](ResultSet*, FoundItem*) {});
        const std::string log = CloseLog("search.log");
        ASSERT_GT(failing.FailedReadCount(), 0u) << log;
        ExpectEachBadSectorAskedAtMostTwice(failing, bad, log);
    }

    // Every request that touched a bad sector failed: each bad sector was touched by at most two,
    // the first that failed over it and one that asked for it alone. The requests of a sector that
    // cost more are named.
    static void ExpectEachBadSectorAskedAtMostTwice(const ondrevo::test::CFuseFailingImage& failing,
                                                    const std::set<uint64_t>& bad, const std::string& log)
    {
        EXPECT_EQ(ondrevo::test::SectorsAskedMoreThan(failing.Calls(), bad, 2), "") << log;
    }
};

} // namespace

// A Complete Search of a volume with one bad sector in a thousand, then the undelete of every file
// it found: each bad sector is asked for at most twice in all (the search's passes, its reopenings
// of the volume and the undelete included), and the undelete writes what the zeroed twin gives.
TEST_F(FailingDiskCostTest, ASearchWithItsUndeleteAsksForEachBadSectorAtMostTwice)
{
    const fs::path image = CopyOf("complete-fat32");
    if (image.empty())
        GTEST_SKIP() << "fixture image missing";
    const uint64_t sectors = fs::file_size(image) / kSector;
    std::set<uint64_t> bad;
    std::mt19937_64 random(7);
    // Past the reserved sectors: without its boot sector and FAT there is no volume to search.
    std::uniform_int_distribution<uint64_t> pick(64, sectors - 1);
    while (bad.size() < sectors / 1000)
        bad.insert(pick(random));
    ondrevo::test::FuseFailingOptions options;
    options.LogCalls = true;
    ondrevo::test::CFuseFailingImage failing(image, {bad.begin(), bad.end()}, options);
    ONDREVO_REQUIRE_FUSE(failing);
    SCOPED_TRACE(failing.ErrorOutput());

    SelectVolume(failing.Path());
    OpenLog("search.log");
    m_engine.Run([](SearchProgress*) {},
                 [this](ResultSet* set, FoundItem* item) {
                     if (set != nullptr && item != nullptr)
                         StoreFoundItem(m_engine, *set, *item);
                 });
    const std::string searchLog = CloseLog("search.log");
    ASSERT_EQ(m_resultSets.Count(), 1u);
    const auto set = m_resultSets.Newest();
    uint32_t files = 0;
    for (size_t i = 0; i < set->Count(); ++i) {
        FoundItem& item = set->At(i);
        item.Selected = !item.IsFolder;
        files += item.Selected;
    }
    ASSERT_GT(files, 0u) << searchLog;
    const fs::path output = m_dir / "out";
    fs::create_directories(output);
    m_settings.SetString(L"Options\\Last Settings", L"Result Folder", output.wstring() + L"/", false);
    OpenLog("undelete.log");
    CUndeleteWriter writer(m_resultSets, m_sources, m_settings);
    writer.Run(nullptr, files, 0);
    const std::string undeleteLog = CloseLog("undelete.log");

    const std::vector<ondrevo::test::FuseReadCall> calls = failing.Calls();
    const std::map<uint64_t, size_t> failures = ondrevo::test::FailedCallsBySector(calls, bad);
    EXPECT_EQ(failures.count(UINT64_MAX), 0u);
    ExpectEachBadSectorAskedAtMostTwice(failing, bad, searchLog + undeleteLog);
    EXPECT_LE(failing.FailedReadCount(), 2 * bad.size());
    EXPECT_GT(writer.Progress.FilesDone + writer.Progress.FilesFailed, 0u) << undeleteLog;
}

// A whole-disk Complete Search of a disk of random bytes whose 8 bad sectors begin on a 1 MiB bound,
// where the raw pass's blocks meet: each of them is asked for at most twice, whichever of the
// reading threads meets them first.
TEST_F(FailingDiskCostTest, AWholeDiskSearchAsksForEachBadSectorAtMostTwice)
{
    const fs::path image = m_dir / "served" / "disk.img";
    fs::create_directories(image.parent_path());
    {
        std::mt19937_64 random(56);
        std::vector<uint64_t> words(16 * 1024 * 1024 / sizeof(uint64_t));
        for (uint64_t& word : words)
            word = random();
        std::ofstream out(image, std::ios::binary);
        out.write(reinterpret_cast<const char*>(words.data()),
                  static_cast<std::streamsize>(words.size() * sizeof(uint64_t)));
    }
    ExpectASearchAsksForEachBadSectorAtMostTwice(
        image, Range(4096, 8), [this](const fs::path& served) { SelectWholeDiskPath(served); });
}

// A Complete Search of an NTFS volume with bad sectors scattered over it, some of them in its $MFT
// (read by the fast pass, its read-ahead and the raw pass's threads at once): each is asked for at
// most twice.
TEST_F(FailingDiskCostTest, AVolumeSearchAsksForEachScatteredBadSectorAtMostTwice)
{
    const fs::path image = CopyOf("complete-ntfs");
    if (image.empty())
        GTEST_SKIP() << "fixture image missing";
    uint64_t mftSector = 0;
    {
        CLogicalDisk disk;
        ASSERT_EQ(disk.Open(VolumeImageSource(image)), 0);
        mftSector = disk.MftCluster * disk.SectorsPerCluster;
    }
    const uint64_t sectors = fs::file_size(image) / kSector;
    // Past record 24, whose loss costs only that record; two records of a pair, and one alone.
    std::set<uint64_t> bad = {mftSector + 60, mftSector + 61, mftSector + 64, mftSector + 71};
    std::mt19937_64 random(56);
    std::uniform_int_distribution<uint64_t> pick(64, sectors - 1);
    while (bad.size() < 4 + sectors / 500)
        bad.insert(pick(random));
    ExpectASearchAsksForEachBadSectorAtMostTwice(image, bad, [&](const fs::path& served) {
        DiskSource source = VolumeImageSource(served);
        source.Size = fs::file_size(image);
        source.FileSystem = FileSystemKind::NTFS;
        m_selection.SelectedLogicalDisks = {source};
    });
}

// A stop while the raw pass reads a dead region ends the search within a few failed reads: once the
// stop is set, no thread that reads the disk makes more than the one request it may have decided on
// just before, and nothing reads on into the region. The stop's moment is marked in the file
// system's own log by a read the test makes once it has set the stop (the requests are answered in
// the order they come), so what the scheduler decides before the readers see the stop (how many
// requests are under way, how long the test's thread waits) does not count.
TEST_F(FailingDiskCostTest, AStopInsideADeadRegionEndsWithinAFewFailedReads)
{
    const fs::path image = CopyOf("complete-fat32");
    if (image.empty())
        GTEST_SKIP() << "fixture image missing";
    constexpr uint64_t DeadFrom = 12 * 1024 * 1024 / kSector;
    constexpr uint64_t DeadSectors = 16 * 1024 * 1024 / kSector;
    ASSERT_GT(fs::file_size(image) / kSector, DeadFrom + DeadSectors);
    std::vector<uint64_t> dead;
    for (uint64_t s = DeadFrom; s < DeadFrom + DeadSectors; ++s)
        dead.push_back(s);
    // As a failing disk takes its time over each failure; the readers ahead of the pass would
    // otherwise be through the region before the stop.
    ondrevo::test::FuseFailingOptions options;
    options.FailureDelay = std::chrono::milliseconds(1);
    options.LogCalls = true;
    ondrevo::test::CFuseFailingImage failing(image, dead, options);
    ONDREVO_REQUIRE_FUSE(failing);
    SCOPED_TRACE(failing.ErrorOutput());
    const ondrevo::platform::CUniqueFd marker(::open(failing.Path().c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(marker.IsValid());
    constexpr uint64_t MarkerOffset = 7;
    constexpr uint64_t MarkerBytes = 5;

    SelectVolume(failing.Path());
    std::atomic<bool> stopped{false};
    m_engine.RawPassBlockTaken = [&](uint64_t firstByte, uint64_t bytes) {
        if (!stopped && firstByte + bytes > DeadFrom * kSector) {
            stopped = true;
            m_engine.Cancel();
            char bytesRead[MarkerBytes];
            EXPECT_EQ(::pread(marker.Get(), bytesRead, MarkerBytes, MarkerOffset), 5);
        }
    };
    OpenLog("search.log");
    m_engine.Run([](SearchProgress*) {}, [](ResultSet*, FoundItem*) {});
    const std::string log = CloseLog("search.log");
    m_engine.Progress.ClearStop();
    ASSERT_TRUE(stopped) << log;
    const std::vector<ondrevo::test::FuseReadCall> calls = failing.Calls();
    const auto markedAt =
        std::find_if(calls.begin(), calls.end(), [](const ondrevo::test::FuseReadCall& call) {
            return call.Offset == MarkerOffset && call.Size == MarkerBytes;
        });
    ASSERT_NE(markedAt, calls.end());
    EXPECT_GT(std::count_if(calls.begin(), markedAt, [](const auto& call) { return call.Result < 0; }), 0);
    const auto failedAfterStop =
        std::count_if(markedAt, calls.end(), [](const auto& call) { return call.Result < 0; });
    // The threads that may read the disk then: the raw pass's reading threads and its own, the fast
    // pass's walk and its typing threads.
    const auto readingThreads = static_cast<long>(CVolumeBlockReader::ReadingThreadsForMachine() + 2 +
                                                  CItemTypingQueue::ThreadsForMachine());
    EXPECT_LE(failedAfterStop, readingThreads) << log;
}
