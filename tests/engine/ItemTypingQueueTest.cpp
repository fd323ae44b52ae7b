#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "PrivateEngineTest.h"
#include "disk/LogicalDisk.h"
#include "engine/ItemTyping.h"
#include "engine/fast/ItemTypingQueue.h"
#include "formats/FileType.h"
#include "foundation/LogFile.h"
#include "platform/TextEncoding.h"

// The typing threads of a file-system walk type the files in whatever order they get to them; the
// walk's items still reach the engine in the order the walk found them, typed as the walk would
// have typed them, and a cancel ends the reports at once.
namespace {

std::string Describe(const FoundItem& item)
{
    const auto name = [](const FileType* type) {
        return type != nullptr ? ondrevo::WideToUtf8(type->Description) : std::string("-");
    };
    return ondrevo::WideToUtf8(item.FolderPath + item.Name) + " record=" + std::to_string(item.MftRecord) +
           " folder=" + std::to_string(item.IsFolder) + " size=" + std::to_string(item.Size) +
           " first=" + std::to_string(item.FirstCluster) +
           " status=" + std::to_string(static_cast<int>(item.Status)) + " byName=" + name(item.TypeByName) +
           " byContent=" + name(item.TypeByContent) + " chosen=" + name(item.ChosenType) +
           " ext=" + ondrevo::WideToUtf8(item.Extension);
}

class ItemTypingQueueTest : public PrivateEngineTest
{
protected:
    ItemTypingQueueTest() : PrivateEngineTest("typingqueue")
    {
        m_engine.Progress.DetermineFileTypes = 1;
        // Another test of the process may have left the debug log on, which types on the walk's thread.
        if (theLog.IsDebugMode())
            theLog.SetMode(Overwrite);
    }

    // The deleted files of an NTFS fixture as its Fast Search reports them, untyped.
    bool OpenFixture(const std::string& image)
    {
        if (SelectVolumeImage(image, FileSystemKind::NTFS).empty())
            return false;
        m_engine.TypingThreads = 0;
        m_engine.Run([](SearchProgress*) {},
                     [&](ResultSet*, FoundItem* item) {
                         if (item != nullptr && !item->IsFolder && item->ItemKind == FoundItemKind::File)
                             m_files.push_back(*item);
                     });
        m_engine.Progress.DetermineFileTypes = 1;
        return m_disk.Open(m_selection.SelectedLogicalDisks.front()) == 0 && m_disk.OpenMFTFile() > 0 &&
               m_files.size() >= 3;
    }

    // What the walk's own thread makes of the files, typed one after the other.
    std::vector<std::string> TypedInline()
    {
        std::vector<uint8_t> window;
        std::vector<std::string> typed;
        for (FoundItem item : m_files) {
            DetermineItemType(m_disk, item, true, window);
            typed.push_back(Describe(item));
        }
        return typed;
    }

    CLogicalDisk m_disk;
    std::vector<FoundItem> m_files;
    std::vector<std::string> m_reported;
};

} // namespace

TEST_F(ItemTypingQueueTest, ItemsComeInTheOrderAddedWhileALaterOneIsTypedFirst)
{
    if (!OpenFixture("ntfs"))
        GTEST_SKIP() << "fixture image missing";
    const std::vector<std::string> expected = TypedInline();
    CItemTypingQueue queue(m_engine, m_disk, [&](FoundItem& item) { m_reported.push_back(Describe(item)); });
    // The first file's typing waits until a thread has typed the second and begins the third.
    std::promise<void> thirdBegun;
    std::shared_future<void> third = thirdBegun.get_future().share();
    const uint64_t first = m_files[0].MftRecord;
    const uint64_t last = m_files[2].MftRecord;
    std::atomic<size_t> typedOnThreads{0};
    queue.TypingStarts = [&](const FoundItem& item) {
        ++typedOnThreads;
        if (item.MftRecord == first)
            third.wait();
        else if (item.MftRecord == last)
            thirdBegun.set_value();
    };
    m_engine.TypingThreads = 2;
    queue.Start();
    for (FoundItem item : m_files)
        queue.Add(item, true);
    EXPECT_TRUE(queue.Drain());
    queue.Stop();
    EXPECT_EQ(typedOnThreads.load(), m_files.size());
    EXPECT_EQ(m_reported, expected);
}

TEST_F(ItemTypingQueueTest, AStopReportsEveryItemHeldTypedOrByItsNameThenNothingMore)
{
    if (!OpenFixture("ntfs"))
        GTEST_SKIP() << "fixture image missing";
    const std::vector<std::string> typed = TypedInline();
    std::vector<std::string> byName;
    std::vector<uint8_t> window;
    for (FoundItem item : m_files) {
        DetermineItemType(m_disk, item, false, window);
        byName.push_back(Describe(item));
    }
    // The second file is reported and the search stopped there; a thread that has begun to type the
    // third ends it only once the stop has come.
    std::promise<void> stop;
    std::shared_future<void> stopped = stop.get_future().share();
    CItemTypingQueue queue(m_engine, m_disk, [&](FoundItem& item) {
        m_reported.push_back(Describe(item));
        if (m_reported.size() == 2) {
            m_engine.Cancel();
            stop.set_value();
        }
    });
    const uint64_t held = m_files[2].MftRecord;
    queue.TypingStarts = [&](const FoundItem& item) {
        if (item.MftRecord == held)
            stopped.wait();
    };
    m_engine.TypingThreads = 2;
    queue.Start();
    for (FoundItem item : m_files)
        queue.Add(item, true);
    EXPECT_FALSE(queue.Drain());
    // Every file, in order: typed, or (those no thread had begun when the stop came) by name.
    ASSERT_EQ(m_reported.size(), m_files.size());
    for (size_t i = 0; i < m_files.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(m_reported[i] == typed[i] || m_reported[i] == byName[i]) << m_reported[i];
    }
    EXPECT_FALSE(queue.Drain());
    queue.Stop();
    EXPECT_EQ(m_reported.size(), m_files.size());
}

TEST_F(ItemTypingQueueTest, AFatWalkReportsTheSameItemsInTheSameOrderWithTypingThreadsAsWithout)
{
    // Deleted files and folders, chains, recycle bins whose items are renamed, files of many types.
    const std::pair<const char*, FileSystemKind> images[] = {{"fat32", FileSystemKind::FAT32},
                                                             {"fat16", FileSystemKind::FAT16},
                                                             {"bins-fat32", FileSystemKind::FAT32},
                                                             {"kinds-fat32", FileSystemKind::FAT32}};
    for (const auto& [image, kind] : images) {
        SCOPED_TRACE(image);
        m_selection.SelectedLogicalDisks.clear();
        if (SelectVolumeImage(image, kind).empty())
            GTEST_SKIP() << "fixture image missing";
        std::vector<std::string> found[2];
        for (const int32_t threads : {0, 3}) {
            m_engine.TypingThreads = threads;
            std::vector<std::string>& items = found[threads == 0 ? 0 : 1];
            m_engine.Run([](SearchProgress*) {},
                         [&](ResultSet*, FoundItem* item) {
                             if (item != nullptr)
                                 items.push_back(Describe(*item));
                         });
            EXPECT_EQ(m_engine.Progress.FilesFound + m_engine.Progress.FoldersFound, items.size());
        }
        EXPECT_FALSE(found[0].empty());
        EXPECT_EQ(found[1], found[0]);
    }
}
