#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "FolderSearchImages.h"
#include "foundation/LogFile.h"
#include "platform/TextEncoding.h"

// A search stopped at any point hands over exactly the files its counter counted, and nothing the
// finished search would not show as it does: no file twice, no live file as deleted, no file of a
// volume as a lost one. Each search method is stopped at every stage it announces, at several MFT
// records or FAT entries of its walk, at several blocks of its raw pass and after several items.
namespace {

struct StopPoint
{
    enum class At { Nowhere, Stage, WalkStep, RawBlock, Item };
    At Kind = At::Nowhere;
    uint64_t Value = 0; // stage code, walk step, raw block (from 1) or item count

    bool operator<(const StopPoint& other) const
    {
        return Kind != other.Kind ? Kind < other.Kind : Value < other.Value;
    }
};

std::string Describe(const StopPoint& stop)
{
    static const char* const kinds[] = {"nowhere", "stage", "walk step", "raw block", "item"};
    return std::string(kinds[static_cast<int>(stop.Kind)]) + " " + std::to_string(stop.Value);
}

// An item by what tells it from every other of its search: its volume or disk, where it starts,
// its record, and whether it is a folder and deleted. Names and types are left out: a stopped
// search names a file found by its signature as a lost file, and types by name what it has not
// typed yet.
std::string Key(const FoundItem& item)
{
    const std::wstring& path = item.FolderPath;
    const std::wstring source = path.substr(0, path.find(L':'));
    return ondrevo::WideToUtf8(source) + "|" + std::to_string(item.FirstCluster) + "|" +
           std::to_string(item.MftRecord) + "|" + (item.IsFolder ? "folder" : "file") + "|" +
           (item.Deleted ? "deleted" : "live");
}

size_t FileCount(const std::vector<FoundItem>& items)
{
    return static_cast<size_t>(
        std::count_if(items.begin(), items.end(), [](const FoundItem& item) { return !item.IsFolder; }));
}

struct Outcome
{
    std::vector<FoundItem> Items;
    uint32_t FilesFound = 0;
    // What the run went through, for the stop points of the next runs.
    std::vector<int32_t> Stages;
    uint64_t LastWalkStep = 0;
    uint64_t RawBlocks = 0;
};

struct Target
{
    const char* Name;
    SearchMethod Method;
    const char* Image; // a volume or a whole disk; null: the folders below
    FileSystemKind Kind;
    bool Physical;
    std::vector<std::wstring> Folders;
};

void PrintTo(const Target& target, std::ostream* out)
{
    *out << target.Name;
}

class SearchStopTest : public FolderSearchImages, public ::testing::WithParamInterface<Target>
{
protected:
    SearchStopTest() : FolderSearchImages("searchstop")
    {
        SetPreference(L"Skip overwritten files", 0);
        SetPreference(L"Skip files with overwritten first cluster", 0);
        SetPreference(L"Determine files types", 1);
        // The typing and parsing threads run whatever the machine's cores.
        m_engine.TypingThreads = 3;
        m_engine.MftParseThreads = 3;
        if (theLog.IsDebugMode())
            theLog.SetMode(Overwrite);
    }

    bool Select(const Target& target)
    {
        m_selection.CurrentSearchMethod = target.Method;
        for (const std::wstring& folder : target.Folders)
            m_selection.SelectedFolders.push_back({folder, false});
        if (target.Image == nullptr)
            return m_haveImages;
        const std::filesystem::path image = ondrevo::test::FixtureImage(target.Image);
        if (image.empty())
            return false;
        if (!target.Physical) {
            SelectVolumePath(image, target.Kind);
            return true;
        }
        SelectWholeDiskPath(image);
        return true;
    }

    Outcome Search(const StopPoint& stop)
    {
        Outcome outcome;
        m_engine.Progress.CancelFlag = 0;
        std::atomic<uint64_t> blocks{0};
        std::atomic<bool> fired{false};
        const auto stopIf = [&](StopPoint::At at, uint64_t value) {
            if (stop.Kind == at && value >= stop.Value && !fired.exchange(true))
                m_engine.Cancel();
        };
        m_engine.WalkStepTaken = [&](uint64_t step) {
            outcome.LastWalkStep = std::max(outcome.LastWalkStep, step);
            stopIf(StopPoint::At::WalkStep, step);
        };
        // On the raw pass's own thread, which may run beside the fast pass.
        m_engine.RawPassBlockTaken = [&](uint64_t, uint64_t) { stopIf(StopPoint::At::RawBlock, ++blocks); };
        m_engine.Run(
            [&](SearchProgress* progress) {
                const int32_t code = progress->StageCode;
                if (outcome.Stages.empty() || outcome.Stages.back() != code)
                    outcome.Stages.push_back(code);
                if (stop.Kind == StopPoint::At::Stage && code == static_cast<int32_t>(stop.Value))
                    stopIf(StopPoint::At::Stage, stop.Value);
            },
            [&](ResultSet*, FoundItem* item) {
                if (item == nullptr)
                    return;
                outcome.Items.push_back(*item);
                stopIf(StopPoint::At::Item, outcome.Items.size());
            });
        outcome.FilesFound = m_engine.Progress.FilesFound.load();
        outcome.RawBlocks = blocks.load();
        m_engine.Progress.CancelFlag = 0;
        m_engine.WalkStepTaken = nullptr;
        m_engine.RawPassBlockTaken = nullptr;
        return outcome;
    }

    // Every stage the finished run announced, and a few steps of its walks, its raw pass and its
    // reports.
    static std::set<StopPoint> StopPoints(const Outcome& finished)
    {
        std::set<StopPoint> points;
        for (const int32_t code : finished.Stages)
            if (code >= 0x1000 && code < 0x1010)
                points.insert({StopPoint::At::Stage, static_cast<uint64_t>(code)});
        for (const uint64_t step : {uint64_t{1}, finished.LastWalkStep / 3, finished.LastWalkStep})
            if (finished.LastWalkStep != 0)
                points.insert({StopPoint::At::WalkStep, step});
        for (const uint64_t block : {uint64_t{1}, finished.RawBlocks / 2, finished.RawBlocks})
            if (block != 0)
                points.insert({StopPoint::At::RawBlock, block});
        const uint64_t items = finished.Items.size();
        for (const uint64_t item : {uint64_t{1}, items / 4, items / 2, items - 1})
            if (item != 0 && item < items)
                points.insert({StopPoint::At::Item, item});
        return points;
    }
};

// Counted and handed over agree, and the stopped run shows nothing the finished one does not.
void ExpectWhatWasCounted(const Outcome& finished, const Outcome& stopped)
{
    EXPECT_EQ(stopped.FilesFound, FileCount(stopped.Items));
    std::multiset<std::string> shown;
    for (const FoundItem& item : finished.Items)
        shown.insert(Key(item));
    for (const FoundItem& item : stopped.Items) {
        const auto it = shown.find(Key(item));
        if (it == shown.end()) {
            ADD_FAILURE() << "not shown so by the finished search: " << Key(item) << " "
                          << ondrevo::WideToUtf8(item.FolderPath + item.Name);
            continue;
        }
        shown.erase(it);
    }
}

TEST_P(SearchStopTest, AStopAnywhereHandsOverWhatWasCountedOnceAndAsTheFinishedSearchShowsIt)
{
    const Target& target = GetParam();
    if (!Select(target))
        GTEST_SKIP() << "fixture image missing";
    const Outcome finished = Search({});
    ASSERT_FALSE(finished.Items.empty());
    EXPECT_EQ(finished.FilesFound, FileCount(finished.Items));
    for (const StopPoint& stop : StopPoints(finished)) {
        SCOPED_TRACE(Describe(stop));
        const Outcome stopped = Search(stop);
        ExpectWhatWasCounted(finished, stopped);
        EXPECT_LE(stopped.Items.size(), finished.Items.size());
    }
    // The next run, not stopped, finds everything again.
    EXPECT_EQ(FileCount(Search({}).Items), FileCount(finished.Items));
}

INSTANTIATE_TEST_SUITE_P(
    Methods, SearchStopTest,
    ::testing::Values(
        Target{"FastNtfs", SearchMethod::Fast, "ntfs", FileSystemKind::NTFS, false, {}},
        Target{"FastFat32", SearchMethod::Fast, "fat32", FileSystemKind::FAT32, false, {}},
        Target{"CompleteFat32", SearchMethod::Complete, "complete-fat32", FileSystemKind::FAT32, false, {}},
        Target{"CompleteNtfs", SearchMethod::Complete, "complete-ntfs", FileSystemKind::NTFS, false, {}},
        Target{"CompleteWholeDisk", SearchMethod::Complete, "physical", FileSystemKind::Unknown, true, {}},
        Target{"Folders",
               SearchMethod::Fast,
               nullptr,
               FileSystemKind::Unknown,
               false,
               {L"C:\\DOCS", L"D:\\DOCS"}},
        Target{"RecycleBin",
               SearchMethod::RecycleBin,
               nullptr,
               FileSystemKind::Unknown,
               false,
               {L"C:\\RECYCLER", L"C:\\RECYCLED", L"C:\\$RECYCLE.BIN", L"D:\\RECYCLER", L"D:\\RECYCLED",
                L"D:\\$RECYCLE.BIN"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The deleted files of a volume lie in its first records, its live files after them: a stop late
// in the walk shows every deleted file it found, typed or named, while the typing threads hold them.
TEST_F(SearchStopTest, AStopLateInTheWalkShowsEveryFileFoundBeforeIt)
{
    for (const char* image : {"complete-ntfs", "ntfs"}) {
        SCOPED_TRACE(image);
        m_selection.SelectedLogicalDisks.clear();
        const Target target{image, SearchMethod::Fast, image, FileSystemKind::NTFS, false, {}};
        if (!Select(target))
            GTEST_SKIP() << "fixture image missing";
        const Outcome finished = Search({});
        ASSERT_GT(FileCount(finished.Items), 0u);
        const Outcome stopped = Search({StopPoint::At::WalkStep, finished.LastWalkStep});
        EXPECT_EQ(FileCount(stopped.Items), FileCount(finished.Items));
        ExpectWhatWasCounted(finished, stopped);
    }
}

} // namespace
