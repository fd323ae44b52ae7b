#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "PrivateEngineTest.h"
#include "disk/LogicalDisk.h"
#include "engine/fast/MftReadAhead.h"
#include "engine/fast/NtfsRecordFacts.h"
#include "filesystems/MFTEntry.h"
#include "formats/FileType.h"
#include "foundation/LogFile.h"
#include "platform/TextEncoding.h"
#include "support/FixtureImages.h"

namespace fs = std::filesystem;

// An NTFS Fast Search parses MFT records and types the files it finds on several threads and walks
// the records in order on its own: what it finds, in what order, and how it stops must not depend
// on how many threads parse or type.
namespace {

std::string TypeName(const FileType* type)
{
    return type != nullptr ? ondrevo::WideToUtf8(type->Description) : "-";
}

// Every field an item is shown, rated and recovered by, on one line.
std::string Describe(const FoundItem& item)
{
    std::ostringstream line;
    line << ondrevo::WideToUtf8(item.FolderPath + item.Name) << " record=" << item.MftRecord
         << " kind=" << static_cast<int>(item.ItemKind) << " deleted=" << item.Deleted
         << " folder=" << item.IsFolder << " size=" << item.Size << " first=" << item.FirstCluster
         << " status=" << static_cast<int>(item.Status) << " times=" << item.Created << "/" << item.Modified
         << "/" << item.Accessed << " ext=" << ondrevo::WideToUtf8(item.Extension)
         << " byName=" << TypeName(item.TypeByName) << " byContent=" << TypeName(item.TypeByContent)
         << " chosen=" << TypeName(item.ChosenType);
    return line.str();
}

std::string DescribeFacts(const NtfsRecordFacts& facts)
{
    std::ostringstream line;
    line << static_cast<int>(facts.Kind);
    if (facts.Kind != NtfsRecordFacts::State::Ready)
        return line.str();
    line << " deleted=" << facts.Deleted << " folder=" << facts.IsFolder << " bitmap=" << facts.IsBitmapName
         << " data=" << static_cast<int>(facts.Data) << " parent=" << facts.ParentReference
         << " size=" << facts.Size << " first=" << facts.FirstCluster;
    if (facts.Deleted) {
        line << " name=" << ondrevo::WideToUtf8(facts.Name) << " times=" << facts.HasTimes << facts.Created
             << "/" << facts.Modified << "/" << facts.Accessed << " runs=";
        for (const NtfsRun& run : facts.DataRuns)
            line << run.Length << ":" << run.Delta << ",";
    }
    return line.str();
}

// The volume image opened with its MFT.
bool OpenWithMft(CLogicalDisk& disk, const fs::path& image)
{
    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = image.wstring();
    return disk.Open(source) == 0 && disk.OpenMFTFile() > 0;
}

class NtfsParseThreadsTest : public PrivateEngineTest
{
protected:
    NtfsParseThreadsTest() : PrivateEngineTest("parsethreads")
    {
        SetPreference(L"Skip overwritten files", 0);
        SetPreference(L"Skip files with overwritten first cluster", 0);
        // Another test of the process may have left the debug log on, which keeps every step on
        // the scan's thread.
        if (theLog.IsDebugMode())
            theLog.SetMode(Overwrite);
    }

    // The items of a Fast Search of one fixture; with cancelAfter, the run is cancelled from the
    // item callback once that many items have come.
    std::vector<std::string> Search(const std::string& image, int32_t parseThreads, size_t cancelAfter = 0,
                                    int32_t typingThreads = 0)
    {
        m_selection.SelectedLogicalDisks.clear();
        if (SelectVolumeImage(image, FileSystemKind::NTFS).empty())
            return {};
        m_engine.MftParseThreads = parseThreads;
        m_engine.TypingThreads = typingThreads;
        m_engine.Progress.CancelFlag = 0;
        std::vector<std::string> items;
        m_found.clear();
        m_engine.Run([](SearchProgress*) {},
                     [&](ResultSet*, FoundItem* item) {
                         if (item == nullptr)
                             return;
                         items.push_back(Describe(*item));
                         m_found.push_back(*item);
                         if (cancelAfter != 0 && items.size() == cancelAfter) {
                             m_engine.Cancel();
                             m_recordAtCancel = m_engine.Progress.MftEntriesScanned.load();
                         }
                     });
        return items;
    }

    // The items of the last search, and the record its scan was at when the cancel came.
    std::vector<FoundItem> m_found;
    uint32_t m_recordAtCancel = 0;
};

// What places an item, without its types: a stopped scan types by name what it has not typed yet.
std::string Placed(const std::string& line)
{
    return line.substr(0, line.find(" ext="));
}

} // namespace

TEST_F(NtfsParseThreadsTest, FindsTheSameItemsInTheSameOrderOnOneThreadAsOnSeveral)
{
    // Deleted files and folders, a compressed file and a file with an attribute list; a reused
    // parent record (a made-up folder); recycle bins whose items are renamed from their index
    // files; a deleted picture typed by its content.
    for (const char* image : {"ntfs", "ntfs-reused-parent", "bins-ntfs", "complete-ntfs"}) {
        SCOPED_TRACE(image);
        if (ondrevo::test::FixtureImage(image).empty())
            GTEST_SKIP() << "fixture image missing";
        const std::vector<std::string> one = Search(image, 0);
        EXPECT_FALSE(one.empty());
        for (const int32_t threads : {1, 3}) {
            for (const int32_t typingThreads : {0, 1, 3}) {
                SCOPED_TRACE(testing::Message() << threads << " parsing, " << typingThreads << " typing");
                EXPECT_EQ(Search(image, threads, 0, typingThreads), one);
            }
        }
    }
}

TEST_F(NtfsParseThreadsTest, ACancelStopsTheScanAtTheNextRecordShowsAllFoundAndTheNextRunFindsEverything)
{
    const std::vector<std::string> all = Search("ntfs", 0);
    if (all.empty())
        GTEST_SKIP() << "fixture image missing";
    const std::vector<FoundItem> allItems = m_found;
    ASSERT_GT(all.size(), 6u);
    const size_t cancelAfter = all.size() / 2;
    for (const int32_t threads : {0, 3}) {
        SCOPED_TRACE(threads);
        const std::vector<std::string> cut = Search("ntfs", threads, cancelAfter, threads);
        // The scan ends at the record it was at when the cancel came (with typing threads, the item
        // may be reported records after it was found), and shows every item of the records it has
        // read, in order: those the typing threads had not typed, by name.
        EXPECT_EQ(m_engine.Progress.MftEntriesScanned.load(), m_recordAtCancel);
        ASSERT_GE(cut.size(), cancelAfter);
        ASSERT_LE(cut.size(), all.size());
        for (size_t i = 0; i < cut.size(); ++i)
            EXPECT_EQ(Placed(cut[i]), Placed(all[i])) << i;
        const auto next =
            std::find_if(allItems.begin() + static_cast<std::ptrdiff_t>(cut.size()), allItems.end(),
                         [](const FoundItem& item) { return item.ItemKind == FoundItemKind::File; });
        if (next != allItems.end()) {
            EXPECT_GT(next->MftRecord, m_recordAtCancel);
        }
        EXPECT_EQ(m_engine.Progress.FilesFound.load(),
                  static_cast<uint32_t>(std::count_if(m_found.begin(), m_found.end(),
                                                      [](const FoundItem& item) { return !item.IsFolder; })));
        EXPECT_EQ(Search("ntfs", threads, 0, threads), all);
    }
}

TEST(MftReadAheadTest, ParsingThreadsSumUpEveryRecordAsTheScanWould)
{
    const fs::path fixture = ondrevo::test::FixtureImage("ntfs");
    if (fixture.empty())
        GTEST_SKIP() << "fixture image missing";
    CLogicalDisk disk;
    ASSERT_TRUE(OpenWithMft(disk, fixture));
    const uint64_t count = disk.MftRecordCount;
    // Blocks of three records, so that the threads hand over many blocks, out of order.
    const std::atomic<int32_t> cancel{0};
    CMftReadAhead ahead(disk, cancel, 3, 3 * uint64_t(disk.MftRecordSize));
    ASSERT_TRUE(ahead.Start());
    CMFTEntry entry(&disk);
    size_t deleted = 0;
    size_t leftToTheScan = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const NtfsRecordFacts* facts = nullptr;
        const uint8_t* bytes = ahead.Take(i, &facts);
        ASSERT_NE(bytes, nullptr) << "record " << i;
        ASSERT_NE(facts, nullptr) << "record " << i;
        NtfsRecordFacts expected;
        SummariseNtfsRecord(entry, bytes, i, expected);
        ASSERT_EQ(DescribeFacts(*facts), DescribeFacts(expected)) << "record " << i;
        deleted += facts->Kind == NtfsRecordFacts::State::Ready && facts->Deleted;
        leftToTheScan += facts->Kind == NtfsRecordFacts::State::NeedsRecord;
    }
    EXPECT_GT(deleted, 0u);
    EXPECT_GT(leftToTheScan, 0u); // the records with an attribute list
}

TEST(MftReadAheadTest, ACancelLeavesTheRestToTheScanAndTheThreadsStop)
{
    const fs::path fixture = ondrevo::test::FixtureImage("ntfs");
    if (fixture.empty())
        GTEST_SKIP() << "fixture image missing";
    CLogicalDisk disk;
    ASSERT_TRUE(OpenWithMft(disk, fixture));
    const uint64_t count = disk.MftRecordCount;
    std::vector<uint8_t> plain(disk.MftRecordSize);
    for (const unsigned threads : {0u, 3u}) {
        SCOPED_TRACE(threads);
        std::atomic<int32_t> cancel{0};
        CMftReadAhead ahead(disk, cancel, threads, 3 * uint64_t(disk.MftRecordSize));
        ASSERT_TRUE(ahead.Start());
        CMFTEntry entry(&disk);
        // After the cancel, a record comes as the disk holds it with its true facts, or is left to
        // the scan: never with bytes or facts half made.
        for (uint64_t i = 0; i < count; ++i) {
            if (i == count / 2)
                cancel = 1;
            const NtfsRecordFacts* facts = nullptr;
            const uint8_t* bytes = ahead.Take(i, &facts);
            if (bytes == nullptr)
                continue;
            ASSERT_EQ(disk.ReadMFTEntry(plain.data(), i, false), 0);
            ASSERT_TRUE(std::equal(plain.begin(), plain.end(), bytes)) << "record " << i;
            if (facts == nullptr || facts->Kind == NtfsRecordFacts::State::NeedsRecord)
                continue;
            NtfsRecordFacts expected;
            SummariseNtfsRecord(entry, bytes, i, expected);
            ASSERT_EQ(DescribeFacts(*facts), DescribeFacts(expected)) << "record " << i;
        }
        ahead.Stop();
        EXPECT_EQ(ahead.Take(count - 1), nullptr);
    }
}
