#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "FolderSearchImages.h"
#include "foundation/LogFile.h"
#include "platform/DeviceFile.h"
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
    // A stop in the raw pass: the first byte it did not read.
    uint64_t StopByte = UINT64_MAX;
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

    // Runs the search, stopped at the stop point and then, once that stop was asked, again at the
    // second one (a whole-disk search goes on to analyse what it read after the first).
    Outcome Search(const StopPoint& stop, const StopPoint& second = {})
    {
        Outcome outcome;
        m_engine.Progress.ClearStop();
        std::atomic<uint64_t> blocks{0};
        std::atomic<int> fired{0};
        std::atomic<uint64_t> stopByte{UINT64_MAX};
        const auto stopIf = [&](StopPoint::At at, uint64_t value) {
            int count = fired.load();
            const StopPoint& next = count == 0 ? stop : second;
            // A stage by its code; the others once they reach their count.
            const bool reached = at == StopPoint::At::Stage ? value == next.Value : value >= next.Value;
            if (count < 2 && next.Kind == at && reached && fired.compare_exchange_strong(count, count + 1)) {
                m_engine.Cancel();
                return true;
            }
            return false;
        };
        m_engine.WalkStepTaken = [&](uint64_t step) {
            outcome.LastWalkStep = std::max(outcome.LastWalkStep, step);
            stopIf(StopPoint::At::WalkStep, step);
        };
        // On the raw pass's own thread, which may run beside the fast pass.
        m_engine.RawPassBlockTaken = [&](uint64_t firstByte, uint64_t) {
            if (stopIf(StopPoint::At::RawBlock, ++blocks))
                stopByte = firstByte;
        };
        m_engine.Run(
            [&](SearchProgress* progress) {
                const int32_t code = progress->StageCode;
                if (outcome.Stages.empty() || outcome.Stages.back() != code)
                    outcome.Stages.push_back(code);
                stopIf(StopPoint::At::Stage, static_cast<uint64_t>(code));
            },
            [&](ResultSet*, FoundItem* item) {
                if (item == nullptr)
                    return;
                outcome.Items.push_back(*item);
                stopIf(StopPoint::At::Item, outcome.Items.size());
            });
        outcome.FilesFound = m_engine.Progress.FilesFound.load();
        outcome.RawBlocks = blocks.load();
        outcome.StopByte = stopByte.load();
        m_engine.Progress.ClearStop();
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

// A volume a whole-disk search takes (FAT16, FAT32, NTFS; not a copy of another), from the image's
// manifest, in the order of the disk.
struct DiskVolume
{
    uint64_t Start = 0; // sectors
    uint64_t End = 0;
    bool Ntfs = false;
};

std::vector<DiskVolume> SearchedVolumes(const std::string& image)
{
    std::vector<DiskVolume> volumes;
    for (const ondrevo::test::ManifestEntry& entry : ondrevo::test::ReadManifest(image)) {
        if (entry.kind != "volume" || entry.volume == 0 || !entry.TagValue("copy-of").empty() ||
            (entry.path != "FAT16" && entry.path != "FAT32" && entry.path != "NTFS"))
            continue;
        const uint64_t start = std::stoull(entry.TagValue("start"));
        volumes.push_back({start, start + entry.size / 512 - 1, entry.path == "NTFS"});
    }
    return volumes;
}

std::string SourceOf(const FoundItem& item)
{
    const std::wstring& path = item.FolderPath;
    return ondrevo::WideToUtf8(path.substr(0, path.find(L':')));
}

// A found volume's items stand below "<disk>_<start sector>:\".
bool OfVolume(const FoundItem& item, const DiskVolume& volume)
{
    return SourceOf(item).ends_with("_" + std::to_string(volume.Start));
}

bool OutsideEvery(const std::vector<DiskVolume>& volumes, uint64_t sector)
{
    return std::none_of(volumes.begin(), volumes.end(),
                        [&](const DiskVolume& v) { return sector >= v.Start && sector <= v.End; });
}

// What a whole-disk search stopped while it read shows of the part it read: each of the first
// `analysed` volumes found before the stop analysed as the finished search shows it (all of it when
// the pass read the whole volume or it is NTFS, whose records do not come from the pass), no volume
// found after it, and the lost files of the disk that lie before the stop (with every volume
// analysed) or outside every volume.
void ExpectThePartReadAnalysed(const Outcome& finished, const Outcome& stopped,
                               const std::vector<DiskVolume>& volumes, size_t analysed)
{
    ASSERT_NE(stopped.StopByte, UINT64_MAX) << "the stop came after the raw pass";
    const uint64_t stopSector = stopped.StopByte / 512;
    SCOPED_TRACE("read up to sector " + std::to_string(stopSector));
    std::multiset<std::string> shown;
    for (const FoundItem& item : stopped.Items)
        shown.insert(Key(item));
    const auto expectShown = [&](const FoundItem& item) {
        EXPECT_EQ(shown.count(Key(item)), 1u) << "not shown after the stop: " << Key(item) << " "
                                              << ondrevo::WideToUtf8(item.FolderPath + item.Name);
    };
    for (size_t n = 0; n < volumes.size(); ++n) {
        const DiskVolume& volume = volumes[n];
        SCOPED_TRACE("volume at sector " + std::to_string(volume.Start));
        const auto shownOfIt = std::count_if(stopped.Items.begin(), stopped.Items.end(),
                                             [&](const FoundItem& item) { return OfVolume(item, volume); });
        if (volume.Start >= stopSector) {
            EXPECT_EQ(shownOfIt, 0);
            continue;
        }
        if (n >= analysed)
            continue;
        if (!volume.Ntfs && volume.End >= stopSector) {
            EXPECT_GT(shownOfIt, 0);
            continue;
        }
        for (const FoundItem& item : finished.Items)
            if (OfVolume(item, volume))
                expectShown(item);
    }
    for (const FoundItem& item : finished.Items)
        if (!item.IsFolder && SourceOf(item) == "Disk0" && item.FirstCluster < stopSector &&
            (analysed == volumes.size() || OutsideEvery(volumes, item.FirstCluster)))
            expectShown(item);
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

// A Complete Search stopped in its first pass, the walk of the volume's file table or folders,
// shows what that walk found so far, as a Fast Search stopped at the same step shows it.
TEST_F(SearchStopTest, ACompleteSearchStoppedInItsFirstPassShowsWhatTheFastSearchWouldHave)
{
    for (const auto& [image, kind] : {std::pair{"complete-ntfs", FileSystemKind::NTFS},
                                      std::pair{"complete-fat32", FileSystemKind::FAT32}}) {
        SCOPED_TRACE(image);
        m_selection.SelectedLogicalDisks.clear();
        const Target fast{image, SearchMethod::Fast, image, kind, false, {}};
        if (!Select(fast))
            GTEST_SKIP() << "fixture image missing";
        const Outcome finished = Search({});
        ASSERT_GT(FileCount(finished.Items), 0u);
        for (const uint64_t step : {finished.LastWalkStep / 2, finished.LastWalkStep}) {
            SCOPED_TRACE("walk step " + std::to_string(step));
            m_selection.SelectedLogicalDisks.clear();
            Select(fast);
            const Outcome fastStopped = Search({StopPoint::At::WalkStep, step});
            m_selection.SelectedLogicalDisks.clear();
            Select({image, SearchMethod::Complete, image, kind, false, {}});
            const Outcome completeStopped = Search({StopPoint::At::WalkStep, step});
            std::multiset<std::string> shown;
            for (const FoundItem& item : completeStopped.Items)
                shown.insert(Key(item));
            for (const FoundItem& item : fastStopped.Items)
                EXPECT_EQ(shown.count(Key(item)), 1u)
                    << "not shown: " << ondrevo::WideToUtf8(item.FolderPath + item.Name);
            EXPECT_EQ(completeStopped.FilesFound, FileCount(completeStopped.Items));
        }
    }
}

// The typing threads of the walk hold the files they type, as a read of a failing disk holds them
// for seconds, and the search is stopped as the first typing begins: every file the walk found is
// shown before those reads return, the ones being typed by their names, in a Fast as in a Complete
// Search (whose raw pass reads beside the walk), of an NTFS and of a FAT volume.
TEST_F(SearchStopTest, AStopInTheWalkShowsTheFilesHeldForTypingBeforeTheTypingUnderWayEnds)
{
    for (const auto& [image, kind] :
         {std::pair{"ntfs", FileSystemKind::NTFS}, std::pair{"complete-fat32", FileSystemKind::FAT32}}) {
        for (const SearchMethod method : {SearchMethod::Fast, SearchMethod::Complete}) {
            SCOPED_TRACE(std::string(image) + (method == SearchMethod::Fast ? " Fast" : " Complete"));
            m_selection.SelectedLogicalDisks.clear();
            if (!Select({image, method, image, kind, false, {}}))
                GTEST_SKIP() << "fixture image missing";
            m_engine.Progress.ClearStop();
            std::mutex lock;
            std::condition_variable changed;
            std::set<std::wstring> inHand; // the files the typing threads began to type
            std::multiset<std::wstring> shown;
            uint32_t files = 0;
            bool released = false;
            m_engine.ItemTypingStarts = [&](const FoundItem& item) {
                std::unique_lock<std::mutex> hold(lock);
                m_engine.Cancel();
                inHand.insert(item.FolderPath + item.Name);
                changed.notify_all();
                changed.wait(hold, [&] { return released; });
            };
            std::thread search([&] {
                m_engine.Run([](SearchProgress*) {},
                             [&](ResultSet*, FoundItem* item) {
                                 if (item == nullptr)
                                     return;
                                 std::lock_guard<std::mutex> hold(lock);
                                 shown.insert(item->FolderPath + item->Name);
                                 files += item->IsFolder ? 0 : 1;
                                 changed.notify_all();
                             });
            });
            bool shownWhileTyping = false;
            std::set<std::wstring> held;
            {
                std::unique_lock<std::mutex> hold(lock);
                // Bounded only so that a failure ends: the files are shown at once.
                shownWhileTyping = changed.wait_for(hold, std::chrono::seconds(30), [&] {
                    return !inHand.empty() &&
                           std::all_of(inHand.begin(), inHand.end(),
                                       [&](const auto& name) { return shown.count(name) != 0; });
                });
                held = inHand;
                released = true;
            }
            changed.notify_all();
            search.join();
            m_engine.ItemTypingStarts = nullptr;
            m_engine.Progress.ClearStop();
            ASSERT_FALSE(held.empty()) << "no file was typed on a thread";
            EXPECT_TRUE(shownWhileTyping);
            for (const std::wstring& name : held)
                EXPECT_EQ(shown.count(name), 1u) << "typed, not shown: " << ondrevo::WideToUtf8(name);
            EXPECT_EQ(m_engine.Progress.FilesFound.load(), files);
        }
    }
}

// Counts, through the platform's read filter, the threads that have read one file and have not
// ended yet. One at a time.
std::atomic<int> g_readingThreads{0};
std::atomic<dev_t> g_readDevice{0};
std::atomic<ino_t> g_readInode{0};

// Counts its thread from its first read of the file until the thread ends.
struct ReadingThreadMark
{
    bool Counted = false;
    ~ReadingThreadMark()
    {
        if (Counted)
            --g_readingThreads;
    }
};
thread_local ReadingThreadMark t_readingMark;

class CReadingThreads
{
public:
    explicit CReadingThreads(const std::filesystem::path& path)
    {
        struct stat info
        {
        };
        ::stat(path.c_str(), &info);
        g_readDevice = info.st_dev;
        g_readInode = info.st_ino;
        ondrevo::platform::SetReadFilter(&Filter);
    }
    ~CReadingThreads() { ondrevo::platform::SetReadFilter(nullptr); }
    CReadingThreads(const CReadingThreads&) = delete;
    CReadingThreads& operator=(const CReadingThreads&) = delete;

    // Threads other than the caller that have read the file and still run.
    static int OthersRunning() { return g_readingThreads.load() - (t_readingMark.Counted ? 1 : 0); }

private:
    static uint64_t Filter(int fd, uint64_t, uint64_t count)
    {
        struct stat info
        {
        };
        if (!t_readingMark.Counted && ::fstat(fd, &info) == 0 && info.st_dev == g_readDevice &&
            info.st_ino == g_readInode) {
            t_readingMark.Counted = true;
            ++g_readingThreads;
        }
        return count;
    }
};

// A Complete Search stopped in its raw pass, while the reading threads read ahead of it, or at any
// stage after it, closes the volume only once every thread that read it has ended: a read of a
// closed descriptor, or of one another open has reused, reads what it should not.
TEST_F(SearchStopTest, AStoppedCompleteSearchClosesTheVolumeOnlyOnceNothingReadsIt)
{
    for (const Target& target :
         {Target{
              "complete-fat32", SearchMethod::Complete, "complete-fat32", FileSystemKind::FAT32, false, {}},
          Target{
              "complete-ntfs", SearchMethod::Complete, "complete-ntfs", FileSystemKind::NTFS, false, {}}}) {
        SCOPED_TRACE(target.Name);
        m_selection.SelectedLogicalDisks.clear();
        if (!Select(target))
            GTEST_SKIP() << "fixture image missing";
        const Outcome finished = Search({});
        ASSERT_GT(finished.RawBlocks, 1u);
        CReadingThreads readers(ondrevo::test::FixtureImage(target.Image));
        std::vector<int> readingAtClose;
        m_engine.VolumeClosing = [&] { readingAtClose.push_back(CReadingThreads::OthersRunning()); };
        for (const StopPoint& stop : StopPoints(finished)) {
            SCOPED_TRACE(Describe(stop));
            readingAtClose.clear();
            Search(stop);
            EXPECT_EQ(readingAtClose, std::vector<int>{0});
        }
        m_engine.VolumeClosing = nullptr;
    }
}

// Stopped at several blocks of its raw pass, a whole-disk search analyses what it read as a finished
// search would: the volumes found before the stop with their files, and the lost files no volume
// claims, each once, counted as shown.
TEST_F(SearchStopTest, AWholeDiskStoppedWhileItReadsShowsTheVolumesFoundSoFarAnalysed)
{
    const Target target{"physical", SearchMethod::Complete, "physical", FileSystemKind::Unknown, true, {}};
    if (!Select(target))
        GTEST_SKIP() << "fixture image missing";
    const std::vector<DiskVolume> volumes = SearchedVolumes("physical");
    ASSERT_EQ(volumes.size(), 3u);
    const Outcome finished = Search({});
    ASSERT_EQ(finished.RawBlocks, 160u);
    // 1 MiB blocks: in the FAT32 volume, at its end, past it in the NTFS volume, in the FAT16
    // volume, past it, and near and at the disk's end.
    for (const uint64_t block : {5, 41, 45, 77, 93, 141, 160}) {
        SCOPED_TRACE("raw block " + std::to_string(block));
        const Outcome stopped = Search({StopPoint::At::RawBlock, block});
        ExpectWhatWasCounted(finished, stopped);
        ExpectThePartReadAnalysed(finished, stopped, volumes, volumes.size());
    }
}

// A second stop ends the analysis of what the first left to read: the volumes analysed before it
// and the lost files outside every volume are shown, each once, counted as shown.
TEST_F(SearchStopTest, ASecondStopEndsTheAnalysisOfWhatAStoppedWholeDiskSearchRead)
{
    const Target target{"physical", SearchMethod::Complete, "physical", FileSystemKind::Unknown, true, {}};
    if (!Select(target))
        GTEST_SKIP() << "fixture image missing";
    const std::vector<DiskVolume> volumes = SearchedVolumes("physical");
    const Outcome finished = Search({});
    struct Case
    {
        const char* name;
        StopPoint second;
        size_t analysed; // volumes analysed before the second stop
    };
    const Case cases[] = {
        {"before the assignment", {StopPoint::At::Stage, 0x1005}, 0},
        {"before the volumes", {StopPoint::At::Stage, 0x1006}, 0},
        {"in the NTFS volume's records", {StopPoint::At::WalkStep, 20}, 1},
        {"before the lost files", {StopPoint::At::Stage, 0x1007}, volumes.size()},
        {"after two items", {StopPoint::At::Item, 2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome stopped = Search({StopPoint::At::RawBlock, 141}, c.second);
        ExpectWhatWasCounted(finished, stopped);
        ExpectThePartReadAnalysed(finished, stopped, volumes, c.analysed);
        EXPECT_LT(FileCount(stopped.Items), FileCount(finished.Items));
    }
}

// A first stop while a whole disk's reading has ended and what it read is analysed is taken as one
// during the reading: the analysis goes on, and the list equals the finished search's. A further
// stop ends it.
TEST_F(SearchStopTest, AFirstStopDuringTheAnalysisOfAWholeDiskLetsItFinishAndASecondEndsIt)
{
    const Target target{"physical", SearchMethod::Complete, "physical", FileSystemKind::Unknown, true, {}};
    if (!Select(target))
        GTEST_SKIP() << "fixture image missing";
    const Outcome finished = Search({});
    const auto listed = [](const Outcome& outcome) {
        std::multiset<std::string> items;
        for (const FoundItem& item : outcome.Items)
            items.insert(Key(item) + "|" + ondrevo::WideToUtf8(item.FolderPath + item.Name));
        return items;
    };
    struct Case
    {
        const char* name;
        StopPoint first;
    };
    const Case cases[] = {
        {"as the analysis starts", {StopPoint::At::Stage, 0x1005}},
        {"in the NTFS volume's records", {StopPoint::At::WalkStep, 20}},
        {"halfway through the list", {StopPoint::At::Item, finished.Items.size() / 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome stopped = Search(c.first);
        EXPECT_EQ(listed(stopped), listed(finished));
        EXPECT_EQ(stopped.FilesFound, finished.FilesFound);
    }
    const Outcome stoppedTwice = Search({StopPoint::At::Stage, 0x1005}, {StopPoint::At::WalkStep, 20});
    ExpectWhatWasCounted(finished, stoppedTwice);
    EXPECT_LT(FileCount(stoppedTwice.Items), FileCount(finished.Items));
}

} // namespace
