/*
 * Tests the undelete writer against a whole-disk image whose bytes are computed from their own
 * offsets, so any written file can be checked against Pattern(first sector * 512, size). Each test
 * gets a fresh scratch folder holding that image, registered as a physical disk image source, with
 * the result folder pointed at its "result/" subfolder. Add appends items to a single result set
 * whose FirstCluster holds a sector of that disk. Run routes the progress callback through a
 * static pointer so a plain function can count calls. Some tests serve the image through a FUSE
 * mount that fails reads of listed sectors, and RunLogged opens the global log around a run so its
 * text can be searched.
 */
#include "engine/UndeleteWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ScopedTmpfs.h"
#include "disk/LogicalDisk.h"
#include "engine/FoundItemData.h"
#include "foundation/LogFile.h"
#include "foundation/RegistrySettings.h"
#include "platform/TextEncoding.h"
#include "support/Files.h"
#include "support/FuseFailingImage.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

using ondrevo::test::FileBytes;
using ondrevo::test::FirstDifference;

namespace {

// 6000 sectors of 512 bytes, 3,072,000 bytes in all; several tests place items relative to this
// end.
constexpr uint64_t kImageSectors = 6000;

// Sector 0 carries the partition-sector signature, as a whole disk's does.
uint8_t PatternByte(uint64_t offset)
{
    // Outside the signature, a byte is 7 times its offset plus its sector number, cut to 8 bits.
    // Because 512 * 7 = 3584 is a multiple of 256, byte i of sector n comes out as 7i + n mod 256:
    // byte 1 of sector 1 is 8. The same place in adjacent sectors therefore differs by one, which
    // exposes a read from the wrong sector.
    if (offset == 510 || offset == 511)
        return offset == 510 ? 0x55 : 0xAA;
    return static_cast<uint8_t>(offset * 7 + offset / 512);
}

// Gives the image's bytes for [offset, offset + size). It is used both to write the image and as
// the expected content of written files.
std::string Pattern(uint64_t offset, uint64_t size)
{
    std::string bytes(size, '\0');
    for (uint64_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(PatternByte(offset + i));
    return bytes;
}

// A whole-disk image with a known byte pattern, and items found on it.
class UndeleteWriterTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder is named after the test, so tests never share files, and it is wiped first so
        // a previous run's output cannot satisfy a check.
        m_dir = ondrevo::test::BuildScratchDir() / "undelete-writer" / info->name();
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "result");
        const fs::path image = m_dir / "disk.img";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the writer opens the image.
        std::ofstream(image, std::ios::binary) << Pattern(0, kImageSectors * 512);
        DiskSource source;
        source.Kind = DiskSourceKind::PhysicalDiskImage;
        source.ImagePath = image.wstring();
        source.Size = kImageSectors * 512;
        m_sourceIndex = m_sources.Append(source);
        // The writer puts everything below OVQ_UNDELETED in this folder, as Output shows.
        m_settings.SetString(L"Options\\Last Settings", L"Result Folder", (m_dir / "result").wstring() + L"/",
                             false);
        m_set = std::make_shared<ResultSet>(0);
        m_resultSets.Append(m_set);
    }

    // FirstCluster is filled with a sector number, and the expectations read it that way: an item
    // at firstSector starts at byte firstSector * 512. A sourceIndex of -2 stands for the
    // fixture's own image. Any other value is stored as given, including one that names no source.
    void Add(const std::wstring& folderPath, const std::wstring& name, uint64_t firstSector, uint64_t size,
             bool selected = true, bool folder = false, int32_t sourceIndex = -2)
    {
        FoundItem item;
        item.FolderPath = folderPath;
        item.Name = name;
        item.FirstCluster = firstSector;
        item.Size = size;
        item.Selected = selected;
        item.IsFolder = folder;
        item.SourceIndex = sourceIndex == -2 ? m_sourceIndex : sourceIndex;
        m_set->Append(item);
    }

    // The test's disk image served as a failing disk.
    static DiskSource FailingSource(const ondrevo::test::CFuseFailingImage& failing)
    {
        DiskSource source;
        source.Kind = DiskSourceKind::PhysicalDiskImage;
        source.ImagePath = failing.Path().wstring();
        // The failing mount serves the same image, so its size is the real image size.
        source.Size = kImageSectors * 512;
        return source;
    }

    fs::path Output(const std::string& below) const { return m_dir / "result/OVQ_UNDELETED" / below; }

    // A plain function pointer cannot capture, so the fixture is reached through s_current. Run
    // sets it first.
    static void CountCall(UndeleteProgress*) { ++static_cast<UndeleteWriterTest*>(s_current)->m_calls; }

    int Run()
    {
        s_current = this;
        return m_writer.Run(&CountCall, 0, 0);
    }

    // Run with the log written to m_log.
    int RunLogged()
    {
        // The log is a process-wide object, so it is closed right after the run. FileBytes(m_log)
        // then reads the complete text.
        m_log = m_dir / "undelete.log";
        if (theLog.Open(m_log.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"", L"", L"", L"") != 0)
            ADD_FAILURE() << "the log did not open";
        const int result = Run();
        theLog.Close();
        return result;
    }

    // Inline static, so no definition outside the class is needed. It holds whichever fixture last
    // called Run.
    static inline void* s_current = nullptr;
    fs::path m_log;
    fs::path m_dir;
    CRegistrySettings m_settings;
    ResultSetList m_resultSets;
    ScannedSourceList m_sources;
    std::shared_ptr<ResultSet> m_set;
    int32_t m_sourceIndex = -1;
    int m_calls = 0;
    // Declared last so that it is built after the lists and settings it is given; members are
    // built in declaration order.
    CUndeleteWriter m_writer{m_resultSets, m_sources, m_settings};
};

} // namespace

TEST_F(UndeleteWriterTest, SectorItemsAreWrittenByteForByteBelowTheirSourceFolder)
{
    // 1,500,000 bytes is 2929.6875 sectors, so the last sector is only partly copied. The
    // unselected item and the folder item are not written as files, and BytesDone counts 1,500,000
    // + 700 = 1,500,700.
    Add(L"Disk0:\\[Lost Files]", L"file000001.jpg", 10, 1500000); // spans blocks, ends mid-sector
    Add(L"Disk0:\\", L"root.bin", 0, 700);
    Add(L"Disk0:\\[Lost Files]", L"skipped", 0, 100, false);
    Add(L"Disk0:\\[Lost Files]", L"folder", 0, 0, true, true);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(FileBytes(Output("Disk0/[Lost Files]/file000001.jpg")), Pattern(10 * 512, 1500000));
    EXPECT_EQ(FileBytes(Output("Disk0/root.bin")), Pattern(0, 700));
    EXPECT_FALSE(fs::exists(Output("Disk0/[Lost Files]/skipped")));
    EXPECT_EQ(m_writer.Progress.FilesDone.load(), 2u);
    EXPECT_EQ(m_writer.Progress.BytesDone.load(), 1500700u);
    EXPECT_EQ(m_writer.Progress.FilesFailed.load(), 0u);
    EXPECT_EQ(m_calls, 3); // before each file and once at the end
}

TEST_F(UndeleteWriterTest, AnItemRunningPastTheDiskEndStopsThereAndCountsAsFailed)
{
    // Three sectors before the end, the disk holds 3 * 512 = 1536 of the 1,048,576 bytes asked
    // for. The file is kept but is counted failed, not done.
    Add(L"Disk0:\\[Lost Files]", L"tail.bin", kImageSectors - 3, 1 << 20);
    EXPECT_EQ(RunLogged(), UndeleteSomeFailed);
    EXPECT_EQ(m_writer.Progress.FilesDone.load(), 0u);
    EXPECT_EQ(m_writer.Progress.FilesFailed.load(), 1u);
    // What the disk holds of it stays, and the log says it is short.
    EXPECT_EQ(FileBytes(Output("Disk0/[Lost Files]/tail.bin")), Pattern((kImageSectors - 3) * 512, 3 * 512));
    EXPECT_NE(
        FileBytes(m_log).find("Could not undelete \"Disk0:\\[Lost Files]\\tail.bin\": the disk ends after "
                              "1536 of its 1048576 bytes"),
        std::string::npos)
        << FileBytes(m_log);
}

TEST_F(UndeleteWriterTest, UnreadableSectorsCostOnlyThemselvesAndAFileOfOnlyThoseIsRemoved)
{
    // Items over bad sectors: each keeps every sector that reads, with zeros for the bad ones, and
    // counts as written with holes; one that no sector of could be read leaves no file and counts
    // failed.
    struct Case
    {
        const wchar_t* name;
        uint64_t first;
        uint64_t size;
        uint64_t badFrom; // bad sectors of the disk, [badFrom, badTo)
        uint64_t badTo;
        bool kept;
    };
    // Each kept case has one bad sector inside it. "all bad.bin" has its whole range of ten
    // sectors bad.
    const Case cases[] = {
        {L"hundred.bin", 100, 100 * 512, 150, 151, true},
        {L"three thousand.bin", 1000, 3000 * 512, 1020, 1021, true}, // more than one block
        {L"ends mid-sector.bin", 4500, 700, 4501, 4502, true},
        {L"all bad.bin", 5000, 10 * 512, 5000, 5010, false},
    };
    // All the cases' bad sectors go into one list, because a single failing mount serves all four
    // items.
    std::vector<uint64_t> bad;
    for (const Case& c : cases)
        for (uint64_t sector = c.badFrom; sector < c.badTo; ++sector)
            bad.push_back(sector);
    ondrevo::test::CFuseFailingImage failing(m_dir / "disk.img", bad);
    ONDREVO_REQUIRE_FUSE(failing);
    // The failing mount is appended as a new source; the items name it explicitly rather than the
    // fixture's plain image.
    const int32_t failingIndex = m_sources.Append(FailingSource(failing));
    for (const Case& c : cases)
        Add(L"Disk0:\\", c.name, c.first, c.size, true, false, failingIndex);
    EXPECT_EQ(RunLogged(), UndeleteSomeFailed);
    const std::string log = FileBytes(m_log);
    EXPECT_EQ(m_writer.Progress.FilesDone.load(), 0u) << log;
    EXPECT_EQ(m_writer.Progress.FilesWithHoles.load(), 3u) << log;
    EXPECT_EQ(m_writer.Progress.FilesFailed.load(), 1u) << log;
    EXPECT_EQ(m_writer.FilesWithHoles().size(), 3u);
    for (const Case& c : cases) {
        const std::string name = ondrevo::WideToUtf8(c.name);
        SCOPED_TRACE(name);
        const fs::path path = Output("Disk0/" + name);
        ASSERT_EQ(fs::exists(path), c.kept) << log;
        // Kept files log "Undeleted ..., but" and removed ones log "Could not undelete ...:". Both
        // name the bad range inclusively, hence badTo - 1.
        const std::string line = (c.kept ? "Undeleted \"Disk0:\\" + name + "\", but"
                                         : "Could not undelete \"Disk0:\\" + name + "\":") +
                                 " it has unreadable sectors (sectors " + std::to_string(c.badFrom) + " to " +
                                 std::to_string(c.badTo - 1) + " of the disk";
        EXPECT_NE(log.find(line), std::string::npos) << log;
        if (!c.kept) {
            EXPECT_NE(log.find("held nothing recovered and was removed"), std::string::npos) << log;
            continue;
        }
        std::string expected = Pattern(c.first * 512, c.size);
        // The bad sector's offset within the file is zeroed, cut at the file's end. For "ends
        // mid-sector.bin" that is (4501 - 4500) * 512 = 512, filled up to min(700, 1024) = 700, so
        // 188 bytes are zero.
        const uint64_t from = (c.badFrom - c.first) * 512;
        std::fill(expected.begin() + from, expected.begin() + std::min(c.size, from + 512), '\0');
        EXPECT_EQ(FirstDifference(FileBytes(path), expected), "");
    }
}

// Two failing disks with a bad sector at the same place: each disk's line names it, before the line
// of the file it belongs to; what one disk's reads met never stands for another's.
TEST_F(UndeleteWriterTest, EachDisksUnreadableSectorsAreLoggedBeforeTheFileTheyBelongTo)
{
    // A second copy gives two distinct disks with a bad sector at the same number. A message from
    // one can then be mistaken for the other's unless the writer keeps them apart.
    fs::copy_file(m_dir / "disk.img", m_dir / "disk2.img");
    ondrevo::test::CFuseFailingImage first(m_dir / "disk.img", {150});
    ONDREVO_REQUIRE_FUSE(first);
    ondrevo::test::CFuseFailingImage second(m_dir / "disk2.img", {150});
    ONDREVO_REQUIRE_FUSE(second);
    Add(L"Disk0:\\", L"one.bin", 100, 100 * 512, true, false, m_sources.Append(FailingSource(first)));
    Add(L"Disk1:\\", L"two.bin", 100, 100 * 512, true, false, m_sources.Append(FailingSource(second)));
    // Count() - 1 is the second failing source, appended just above. Its sector 1000 reads, so
    // three.bin counts done and the run ends with holes rather than failures.
    Add(L"Disk1:\\", L"three.bin", 1000, 512, true, false, static_cast<int32_t>(m_sources.Count()) - 1);
    EXPECT_EQ(RunLogged(), UndeleteSomeWithHoles);
    const std::string log = FileBytes(m_log);
    EXPECT_EQ(m_writer.Progress.FilesWithHoles.load(), 2u) << log;
    EXPECT_EQ(m_writer.Progress.FilesDone.load(), 1u) << log;
    const std::string sectorLine = "Could not read sectors 150 to 150 of the disk";
    // Each search starts at the previous file's line. The second disk's sector line must therefore
    // appear after the first file's line, not just anywhere in the log.
    size_t from = 0;
    for (const char* file : {"Disk0:\\one.bin", "Disk1:\\two.bin"}) {
        SCOPED_TRACE(file);
        const size_t sector = log.find(sectorLine, from);
        const size_t line = log.find(std::string("Undeleted \"") + file +
                                     "\", but it has unreadable sectors "
                                     "(sectors 150 to 150 of the disk, 512 bytes)");
        ASSERT_NE(sector, std::string::npos) << log;
        ASSERT_NE(line, std::string::npos) << log;
        EXPECT_LT(sector, line) << log;
        from = line;
    }
}

TEST_F(UndeleteWriterTest, APreviewShowsEverySectorThatReadsAndFailsOnlyWhenNoneDoes)
{
    std::vector<uint64_t> bad{150};
    for (uint64_t sector = 5000; sector < 5010; ++sector)
        bad.push_back(sector);
    ondrevo::test::CFuseFailingImage failing(m_dir / "disk.img", bad);
    ONDREVO_REQUIRE_FUSE(failing);
    CLogicalDisk disk;
    ASSERT_EQ(disk.Open(FailingSource(failing)), 0);
    const std::atomic<int32_t> cancel{0};
    std::vector<uint8_t> bytes;
    // 3,000 sectors: more than one piece of the read, the bad one in the first.
    CFoundItemData item(disk, {3000 * 512, true, 100, 0}, cancel);
    ASSERT_EQ(item.ReadAll(bytes, UINT32_MAX, {}), ItemReadDone);
    std::string expected = Pattern(100 * 512, 3000 * 512);
    std::fill_n(expected.begin() + 50 * 512, 512, '\0');
    EXPECT_EQ(FirstDifference(std::string(bytes.begin(), bytes.end()), expected), "");
    // Every sector of this item is in the bad list, so ReadAll fails instead of returning zeros.
    CFoundItemData allBad(disk, {10 * 512, true, 5000, 0}, cancel);
    EXPECT_EQ(allBad.ReadAll(bytes, UINT32_MAX, {}), ItemDataReadFailed);
}

TEST_F(UndeleteWriterTest, AnImageCutShortSinceTheSearchKeepsWhatItStillHolds)
{
    // The image lost its second half since it was searched.
    DiskSource cut;
    cut.Kind = DiskSourceKind::PhysicalDiskImage;
    cut.ImagePath = (m_dir / "disk.img").wstring();
    // The source claims twice the image's real size, as if the image had been longer when it was
    // searched.
    cut.Size = 2 * kImageSectors * 512;
    const int32_t cutIndex = m_sources.Append(cut);
    // Starts 100 sectors past the image's real end: nothing reads, so no file is left.
    Add(L"Disk0:\\", L"gone.bin", kImageSectors + 100, 300000, true, false, cutIndex);
    // 2 << 20 is 2,097,152 bytes, but only (6000 - 2000) * 512 = 2,048,000 remain, which are the
    // numbers in the log line.
    Add(L"Disk0:\\", L"half read.bin", 2000, 2 << 20, true, false, cutIndex);
    EXPECT_EQ(RunLogged(), UndeleteSomeFailed);
    EXPECT_EQ(m_writer.Progress.FilesDone.load(), 0u);
    EXPECT_EQ(m_writer.Progress.FilesFailed.load(), 2u);
    EXPECT_FALSE(fs::exists(Output("Disk0/gone.bin")));
    // Every sector the image still holds is there; the file ends with the image.
    EXPECT_EQ(FirstDifference(FileBytes(Output("Disk0/half read.bin")),
                              Pattern(2000 * 512, (kImageSectors - 2000) * 512)),
              "");
    EXPECT_NE(
        FileBytes(m_log).find("Could not undelete \"Disk0:\\half read.bin\": the disk ends after 2048000 "
                              "of its 2097152 bytes"),
        std::string::npos)
        << FileBytes(m_log);
}

TEST_F(UndeleteWriterTest, AResultFolderThatFillsUpKeepsNoIncompleteFileAndLogsWhy)
{
    const fs::path small = m_dir / "small";
    // A 64 KiB tmpfs: the 20,000 and 10,000 byte files fit, the 200,000 byte one cannot.
    CScopedTmpfs tmpfs(small, "64k");
    ONDREVO_REQUIRE_MOUNT(tmpfs.IsMounted());
    m_settings.SetString(L"Options\\Last Settings", L"Result Folder", small.wstring() + L"/", false);
    Add(L"Disk0:\\", L"first.bin", 0, 20000);
    Add(L"Disk0:\\", L"too big.bin", 100, 200000);
    Add(L"Disk0:\\", L"after.bin", 200, 10000);
    EXPECT_EQ(RunLogged(), UndeleteSomeFailed);
    EXPECT_EQ(m_writer.Progress.FilesDone.load(), 2u);
    EXPECT_EQ(m_writer.Progress.FilesFailed.load(), 1u);
    // The file that did not fit is gone; the space it took went to the file after it.
    const fs::path written = small / "OVQ_UNDELETED/Disk0";
    EXPECT_EQ(FileBytes(written / "first.bin"), Pattern(0, 20000));
    EXPECT_FALSE(fs::exists(written / "too big.bin"));
    EXPECT_EQ(FileBytes(written / "after.bin"), Pattern(200 * 512, 10000));
    EXPECT_NE(
        FileBytes(m_log).find("Could not undelete \"Disk0:\\too big.bin\": No space left on device. The "
                              "incomplete file \"OVQ_UNDELETED/Disk0/too big.bin\" was removed"),
        std::string::npos)
        << FileBytes(m_log);
}

TEST_F(UndeleteWriterTest, HostileNamesStayInsideAndSamePathsBothSurvive)
{
    // Each ".." becomes "_..". The "/" in the folder becomes "_", and so does the NUL inside the
    // name. The second item at the same path gets " (1)", and the 1000-character name is cut to
    // 255.
    Add(L"..:\\..\\..\\", L"..", 0, 10);
    Add(L"Disk0:\\a/b\\", std::wstring(L"x\0y", 3), 1, 10);
    Add(L"Disk0:\\a/b\\", std::wstring(L"x\0y", 3), 2, 10);
    Add(L"Disk0:\\", std::wstring(1000, L'n'), 3, 10);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(FileBytes(Output("_../_../_../_..")), Pattern(0, 10));
    EXPECT_EQ(FileBytes(Output("Disk0/a_b/x_y")), Pattern(512, 10));
    EXPECT_EQ(FileBytes(Output("Disk0/a_b/x_y (1)")), Pattern(1024, 10));
    EXPECT_EQ(FileBytes(Output("Disk0/" + std::string(255, 'n'))), Pattern(1536, 10));
    // Anything in the scratch folder besides the result and the image would be a file written
    // outside the result folder.
    size_t outside = 0;
    for (const auto& entry : fs::directory_iterator(m_dir))
        outside += entry.path().filename() != "result" && entry.path().filename() != "disk.img";
    EXPECT_EQ(outside, 0u);
}

TEST_F(UndeleteWriterTest, FailuresAreCountedAndNeverReportedAsDone)
{
    // Index 99 names no source, so this item fails without reading anything.
    Add(L"Gone:\\", L"a.bin", 0, 10, true, false, 99); // no such source
    Add(L"Disk0:\\", L"b.bin", 0, 10);
    fs::create_directories(Output("Disk0"));
    // The link points back at the scratch folder. Writing c.bin through it would leave m_dir /
    // "c.bin", which the last check rules out.
    fs::create_symlink(m_dir, Output("Disk0/sub")); // planted link: its items fail
    Add(L"Disk0:\\sub\\", L"c.bin", 0, 10);
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(m_writer.Progress.FilesDone.load(), 1u);
    EXPECT_EQ(m_writer.Progress.FilesFailed.load(), 2u);
    EXPECT_FALSE(fs::exists(m_dir / "c.bin"));
}

TEST_F(UndeleteWriterTest, CancellingStopsAfterTheCurrentBlockWithoutAFinalCallback)
{
    // 3 << 20 bytes is more than one block. Cancel is set in the first callback, before any block
    // is read.
    Add(L"Disk0:\\", L"big.bin", 0, 3 << 20);
    Add(L"Disk0:\\", L"next.bin", 0, 10);
    m_writer.Progress.Cancel = 0;
    s_current = this;
    m_writer.Run(
        [](UndeleteProgress* progress) {
            // The first file's callback comes before its first block: cancel then.
            progress->Cancel = 1;
            ++static_cast<UndeleteWriterTest*>(s_current)->m_calls;
        },
        2, 0);
    // Only the first file's callback ran. A cancelled run makes neither the second file's callback
    // nor the final one.
    EXPECT_EQ(m_calls, 1);
    // Cancelled before its first block, the file got nothing and is not left behind empty.
    EXPECT_FALSE(fs::exists(Output("Disk0/big.bin")));
    EXPECT_FALSE(fs::exists(Output("Disk0/next.bin")));
    EXPECT_EQ(m_writer.Progress.FilesDone.load(), 0u);
    EXPECT_EQ(m_writer.Progress.Cancel.load(), 1); // the writer never clears it
}

TEST_F(UndeleteWriterTest, ANewRunWaitsUntilAnAbandonedRunHasEnded)
{
    // (kImageSectors - 1) * 512 bytes lie wholly on the disk, so the next run can finish this
    // file.
    Add(L"Disk0:\\", L"first.bin", 0, (kImageSectors - 1) * 512);
    std::mutex eventsLock;
    std::vector<std::string> events;
    const auto note = [&](const std::string& event) {
        const std::lock_guard<std::mutex> lock(eventsLock);
        events.push_back(event);
    };

    // The abandoned run is held inside its first callback until the page lets it go.
    std::promise<void> abandonedStarted, letAbandonedGo;
    // The abandoned run cancels itself and then blocks inside its callback. The writer is
    // therefore still running until letAbandonedGo is set.
    std::thread abandoned([&] {
        m_writer.Run(
            [&](UndeleteProgress* progress) {
                note("abandoned callback");
                progress->Cancel = 1;
                abandonedStarted.set_value();
                letAbandonedGo.get_future().wait();
            },
            1, 0);
    });
    abandonedStarted.get_future().wait();

    // A separate writer over the same lists and settings, standing for a new run started while the
    // old one has not returned.
    CUndeleteWriter next(m_resultSets, m_sources, m_settings);
    std::thread nextRun([&] { next.Run([&](UndeleteProgress*) { note("next callback"); }, 1, 0); });
    // A negative check: a next run that did not wait would begin in this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // StartTime still 0 after the pause shows the new run had not begun.
    EXPECT_EQ(next.Progress.StartTime.load(), 0u) << "the new run began before the abandoned one ended";
    letAbandonedGo.set_value();
    abandoned.join();
    nextRun.join();

    // One callback from the cancelled run, which gets no final callback. Then the new run's
    // callback before its file and its final one.
    const std::vector<std::string> expected = {"abandoned callback", "next callback", "next callback"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(next.Progress.FilesDone.load(), 1u);
}
