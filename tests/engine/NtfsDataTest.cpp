// NTFS data through the Fast Search and the undelete writer, as a user gets it: records and file
// bytes of a disk with failing sectors match the same disk with those sectors zeroed, but for the
// sectors themselves; a file's data is read as its $DATA attribute says it is stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "PrivateEngineTest.h"
#include "disk/LogicalDisk.h"
#include "engine/FoundItemData.h"
#include "engine/UndeleteWriter.h"
#include "filesystems/MFTEntry.h"
#include "foundation/LogFile.h"
#include "platform/TextEncoding.h"
#include "support/Files.h"
#include "support/FixtureImages.h"
#include "support/FuseFailingImage.h"

namespace fs = std::filesystem;
using ondrevo::test::FileBytes;
using ondrevo::test::Md5OfBytes;

namespace {

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The volume's sectors that hold a record's unnamed stream, in stream order.
std::vector<uint64_t> StreamSectors(const fs::path& image, uint64_t record)
{
    CLogicalDisk disk;
    std::vector<uint64_t> sectors;
    if (disk.Open(VolumeImageSource(image)) != 0 || disk.OpenMFTFile() <= 0)
        return sectors;
    std::vector<uint8_t> raw(disk.MftRecordSize);
    CMFTEntry entry(&disk);
    if (disk.ReadMFTEntry(raw.data(), record, false) != 0 || entry.Parse(raw.data(), record, false) != 0)
        return sectors;
    int64_t lcn = 0;
    for (const NtfsRun& run : entry.GetDataRuns()) {
        if (run.IsMarker() || run.Delta == 0)
            continue;
        lcn += run.Delta;
        for (uint64_t i = 0; i < run.Length * disk.SectorsPerCluster; ++i)
            sectors.push_back(static_cast<uint64_t>(lcn) * disk.SectorsPerCluster + i);
    }
    return sectors;
}

class NtfsDataTest : public PrivateEngineTest
{
protected:
    NtfsDataTest() : PrivateEngineTest("ntfs-data")
    {
        SetPreference(L"Skip overwritten files", 0);
        SetPreference(L"Skip files with overwritten first cluster", 0);
        SetPreference(L"Determine files types", 0);
    }

    // A Fast Search of the image, with the log kept: its items by "folder path + name" (the source
    // name cut off) with their records.
    std::map<std::string, uint64_t> Search(const fs::path& image)
    {
        m_selection.SelectedLogicalDisks.clear();
        SelectVolumePath(image, FileSystemKind::NTFS);
        std::map<std::string, uint64_t> items;
        WithLog([&] {
            RunAndKeep([&](const FoundItem& item) {
                std::string path = ondrevo::WideToUtf8(item.FolderPath + item.Name);
                items[path.substr(path.find(':') + 1)] = item.MftRecord;
            });
        });
        return items;
    }

    // Writes the newest search's files that pass `take` below a fresh result folder; the writer's
    // failed count (its count of files written with holes in m_withHoles). The log is kept.
    uint32_t Recover(const std::function<bool(const FoundItem&)>& take, const std::string& folder)
    {
        const auto set = m_resultSets.Newest();
        EXPECT_NE(set, nullptr);
        if (!set)
            return ~0u;
        // Only this search's items: those of earlier searches stay as the user left them.
        for (const auto& other : m_resultSets.All())
            for (size_t i = 0; other != set && i < other->Count(); ++i)
                other->At(i).Selected = false;
        uint32_t files = 0;
        for (size_t i = 0; i < set->Count(); ++i) {
            FoundItem& item = set->At(i);
            item.Selected = !item.IsFolder && take(item);
            files += item.Selected ? 1 : 0;
        }
        m_result = m_dir / folder;
        fs::create_directories(m_result);
        m_settings.SetString(L"Options\\Last Settings", L"Result Folder", m_result.wstring() + L"/", false);
        CUndeleteWriter writer(m_resultSets, m_sources, m_settings);
        WithLog([&] { writer.Run(nullptr, files, 0); });
        m_withHoles = writer.Progress.FilesWithHoles.load();
        return writer.Progress.FilesFailed.load();
    }

    // The bytes of the recovered file of that name below the last result folder.
    std::string Recovered(const std::string& name) const
    {
        for (const auto& entry : fs::recursive_directory_iterator(m_result))
            if (entry.is_regular_file() && entry.path().filename() == name)
                return FileBytes(entry.path());
        return "(not recovered)";
    }

    template <typename Work> void WithLog(Work work)
    {
        const fs::path path = m_dir / "run.log";
        ASSERT_EQ(theLog.Open(path.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"a", L"b", L"c", L"d"), 0);
        work();
        theLog.Close();
        std::stringstream text;
        text << std::ifstream(path).rdbuf();
        m_log = text.str();
    }

    fs::path m_result;
    std::string m_log;
    uint32_t m_withHoles = 0;
};

// One bad sector in the $MFT, the second of a deleted file's record whose attributes end in its
// first: the search finds what it finds with that sector zeroed, every record beside it on the same
// cluster included, and that record too, as on the whole disk.
TEST_F(NtfsDataTest, ABadSectorInTheMftPastARecordsAttributesCostsNothing)
{
    const fs::path image = ondrevo::test::FixtureImage("ntfs");
    if (image.empty())
        GTEST_SKIP() << "fixture image missing";
    const std::map<std::string, uint64_t> whole = Search(image);
    const auto deleted = whole.find("\\deleted big.bin");
    ASSERT_NE(deleted, whole.end());
    const uint64_t record = deleted->second;

    CLogicalDisk disk;
    ASSERT_EQ(disk.Open(VolumeImageSource(image)), 0);
    ASSERT_GT(disk.OpenMFTFile(), 0);
    const std::vector<NtfsRun>& runs = dynamic_cast<CMFTEntry&>(*disk.MftEntry).GetDataRuns();
    ASSERT_GE(runs.size(), 2u);
    ASSERT_LT(record * disk.MftRecordSize, runs[1].Length * disk.SectorsPerCluster * 512);
    const uint64_t bad =
        static_cast<uint64_t>(runs[1].Delta) * disk.SectorsPerCluster + record * disk.MftRecordSize / 512 + 1;
    disk.Close();

    ondrevo::test::CFuseFailingImage failingDisk(image, {bad});
    ONDREVO_REQUIRE_FUSE(failingDisk);
    const std::map<std::string, uint64_t> failing = Search(failingDisk.Path());
    EXPECT_GT(failingDisk.FailedReadCount(), 0u);
    const std::string failingLog = m_log;
    ondrevo::test::MakeZeroedTwin(image, {bad}, m_dir / "zeroed.img");
    const std::map<std::string, uint64_t> twin = Search(m_dir / "zeroed.img");
    EXPECT_EQ(failing, twin) << failingLog;
    std::map<std::string, uint64_t> lost;
    for (const auto& [path, number] : whole)
        if (!twin.count(path))
            lost[path] = number;
    EXPECT_TRUE(lost.empty()) << failingLog;
    EXPECT_EQ(
        Count(failingLog, "Could not read sectors " + std::to_string(bad) + " to " + std::to_string(bad)), 1u)
        << failingLog;
    EXPECT_EQ(Count(failingLog, "Could not read"), 1u) << failingLog;
}

// The $MFT's first sector, where its own record lies, unreadable or zeroed: the copy in $MFTMirr
// stands in for that record, and the search finds every file it finds on the sound disk.
TEST_F(NtfsDataTest, TheMftsFirstRecordLostIsTakenFromItsMirror)
{
    const fs::path image = ondrevo::test::FixtureImage("ntfs");
    if (image.empty())
        GTEST_SKIP() << "fixture image missing";
    const std::map<std::string, uint64_t> whole = Search(image);
    ASSERT_GT(whole.size(), 3u);
    uint64_t bad = 0;
    {
        CLogicalDisk disk;
        ASSERT_EQ(disk.Open(VolumeImageSource(image)), 0);
        bad = disk.MftCluster * disk.SectorsPerCluster;
    }
    const std::string mirrorLine = "The first record of the $MFT could not be read; its copy in $MFTMirr";

    ondrevo::test::CFuseFailingImage failingDisk(image, {bad});
    ONDREVO_REQUIRE_FUSE(failingDisk);
    EXPECT_EQ(Search(failingDisk.Path()), whole) << m_log;
    EXPECT_GT(failingDisk.FailedReadCount(), 0u);
    EXPECT_EQ(Count(m_log, mirrorLine), 1u) << m_log;

    ondrevo::test::MakeZeroedTwin(image, {bad}, m_dir / "zeroed.img");
    EXPECT_EQ(Search(m_dir / "zeroed.img"), whole) << m_log;
    EXPECT_EQ(Count(m_log, mirrorLine), 1u) << m_log;
}

// Bad sectors inside deleted files: one alone, and every eighth across a whole MiB. The file
// written matches the one written from the disk with those sectors zeroed, byte for byte: only the
// bad sectors are zeros. It is counted as written with holes and named once in the log, with its
// sectors, after the lines of those sectors; its preview shows the same bytes.
TEST_F(NtfsDataTest, BadSectorsInAFileCostOnlyTheirOwnBytes)
{
    const fs::path image = ondrevo::test::FixtureImage("ntfs-compression-flag");
    if (image.empty())
        GTEST_SKIP() << "fixture image missing";
    struct Case
    {
        const char* file;
        uint64_t first; // the first bad sector of the stream
        uint64_t every; // the distance between bad sectors
        uint64_t bytes; // across this many bytes of the stream
    };
    for (const Case& c : {Case{"untouched.txt", 37, 1, 512}, Case{"big deleted.txt", 100, 8, 1 << 20}}) {
        SCOPED_TRACE(c.file);
        const std::map<std::string, uint64_t> whole = Search(image);
        uint64_t record = 0;
        for (const auto& [path, number] : whole)
            if (path.ends_with(std::string("\\") + c.file) && path.find("packed") == std::string::npos)
                record = number;
        ASSERT_NE(record, 0u);
        const std::vector<uint64_t> sectors = StreamSectors(image, record);
        ASSERT_GE(sectors.size(), c.first + c.bytes / 512);
        std::vector<uint64_t> bad;
        for (uint64_t i = c.first; i < c.first + c.bytes / 512; i += c.every)
            bad.push_back(sectors[i]);
        const auto take = [&](const FoundItem& item) { return item.MftRecord == record; };

        ondrevo::test::MakeZeroedTwin(image, bad, m_dir / "zeroed.img");
        Search(m_dir / "zeroed.img");
        ASSERT_EQ(Recover(take, "zeroed"), 0u) << m_log;
        const std::string expected = Recovered(c.file);

        ondrevo::test::CFuseFailingImage failingDisk(image, bad);
        ONDREVO_REQUIRE_FUSE(failingDisk);
        Search(failingDisk.Path());
        EXPECT_EQ(Recover(take, "failing"), 0u) << m_log;
        EXPECT_EQ(m_withHoles, 1u) << m_log;
        EXPECT_GT(failingDisk.FailedReadCount(), 0u);
        const std::string got = Recovered(c.file);
        ASSERT_EQ(got.size(), expected.size()) << m_log;
        size_t differing = 0;
        for (size_t i = 0; i < got.size(); ++i)
            differing += got[i] != expected[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u) << m_log;
        EXPECT_EQ(Count(m_log, c.file), 1u) << m_log;
        EXPECT_EQ(Count(m_log, "Could not undelete"), 0u) << m_log;
        // The file's line names its sectors as the disk's lines do, and comes after them.
        std::string sectorsNamed;
        for (size_t i = 0; i < bad.size() && i < 3; ++i)
            sectorsNamed +=
                (i == 0 ? "sectors " : ", ") + std::to_string(bad[i]) + " to " + std::to_string(bad[i]);
        if (bad.size() > 3)
            sectorsNamed += " and " + std::to_string(bad.size() - 3) + " more runs";
        const std::string fileLine = std::string("\\") + c.file + "\", but it has unreadable sectors (" +
                                     sectorsNamed + " of the volume, " + std::to_string(bad.size() * 512) +
                                     " bytes); zeros stand in for them";
        EXPECT_EQ(Count(m_log, fileLine), 1u) << fileLine << "\n" << m_log;
        EXPECT_LT(m_log.rfind("Could not read sectors "), m_log.find(fileLine)) << m_log;
        // One line for each run of bad sectors, and none for a readable one.
        EXPECT_EQ(Count(m_log, "Could not read sectors "), c.every == 1 ? 1u : bad.size()) << m_log;
        EXPECT_EQ(Count(m_log, "Could not read clusters"), 0u) << m_log;

        // The preview reads the same bytes.
        CLogicalDisk disk;
        ASSERT_EQ(disk.Open(VolumeImageSource(failingDisk.Path())), 0);
        FoundItemPlace place;
        place.Size = expected.size();
        place.Deleted = true;
        place.MftRecord = record;
        std::atomic<int32_t> cancel{0};
        CFoundItemData data(disk, place, cancel);
        std::vector<uint8_t> preview;
        ASSERT_EQ(data.ReadAll(preview, expected.size(), {}), ItemReadDone);
        EXPECT_TRUE(std::equal(preview.begin(), preview.end(), expected.begin(), expected.end()));
    }
}

// Deleted files whose $STANDARD_INFORMATION says compressed while their data is stored plain, and
// compressed files whose flag was cleared, come back as The Sleuth Kit's icat reads them (the
// manifest's MD5s), counted recovered; each disagreement is logged once.
TEST_F(NtfsDataTest, DataIsReadAsItsOwnAttributeSaysItIsStored)
{
    const fs::path image = ondrevo::test::FixtureImage("ntfs-compression-flag");
    if (image.empty())
        GTEST_SKIP() << "fixture image missing";
    const auto manifest = ondrevo::test::ReadManifest("ntfs-compression-flag");
    const std::map<std::string, uint64_t> items = Search(image);
    ASSERT_EQ(Recover([](const FoundItem&) { return true; }, "result"), 0u) << m_log;
    size_t damaged = 0;
    for (const auto& row : manifest) {
        if (row.kind != "file")
            continue;
        const std::string name = row.path.substr(row.path.rfind('/') + 1);
        if (name == "untouched.txt")
            continue; // two files of that name: their folders differ
        EXPECT_EQ(Md5OfBytes(Recovered(name)), row.md5) << row.path;
        const bool disagrees = row.HasTag("si-compressed") || row.HasTag("si-not-compressed");
        std::string path = row.path;
        std::replace(path.begin(), path.end(), '/', '\\');
        ASSERT_TRUE(items.count(path)) << path;
        char entry[32];
        std::snprintf(entry, sizeof entry, "Entry 0x%llx: ", static_cast<unsigned long long>(items.at(path)));
        EXPECT_EQ(Count(m_log, std::string(entry) + "$STANDARD_INFORMATION says"), disagrees ? 1u : 0u)
            << row.path << "\n"
            << m_log;
        damaged += disagrees ? 1 : 0;
    }
    EXPECT_EQ(damaged, 12u);
}

// A deleted file in 600 fragments whose attribute list keeps its name in an extension record and
// its runs in the base record and two more: the Fast and the Complete Search list it once, in its
// folder, at its size, and it comes back whole, as icat reads it.
TEST_F(NtfsDataTest, ADeletedFileNamedInAnExtensionRecordIsListedAndRecovered)
{
    const fs::path image = ondrevo::test::FixtureImage("ntfs-extension-name");
    if (image.empty())
        GTEST_SKIP() << "fixture image missing";
    const auto manifest = ondrevo::test::ReadManifest("ntfs-extension-name");
    const auto row = std::find_if(manifest.begin(), manifest.end(),
                                  [](const auto& entry) { return entry.HasTag("name-in-extension"); });
    ASSERT_NE(row, manifest.end());
    for (const SearchMethod method : {SearchMethod::Fast, SearchMethod::Complete}) {
        SCOPED_TRACE(method == SearchMethod::Fast ? "Fast Search" : "Complete Search");
        m_selection.CurrentSearchMethod = method;
        const std::map<std::string, uint64_t> items = Search(image);
        ASSERT_TRUE(items.count("\\docs\\fragments.txt")) << m_log;
        const auto set = m_resultSets.Newest();
        ASSERT_NE(set, nullptr);
        size_t listed = 0;
        for (size_t i = 0; i < set->Count(); ++i) {
            const FoundItem& item = set->At(i);
            if (item.Name != L"fragments.txt")
                continue;
            ++listed;
            EXPECT_TRUE(item.Deleted);
            EXPECT_EQ(item.Size, row->size);
            EXPECT_EQ(item.Status, RecoveryStatus::VeryGood);
        }
        EXPECT_EQ(listed, 1u);
        ASSERT_EQ(Recover([](const FoundItem& item) { return item.Name == L"fragments.txt"; },
                          method == SearchMethod::Fast ? "fast" : "complete"),
                  0u)
            << m_log;
        EXPECT_EQ(Md5OfBytes(Recovered("fragments.txt")), row->md5);
    }
}

} // namespace
