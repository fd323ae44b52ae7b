#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "PrivateEngineTest.h"
#include "engine/FoundItemIntake.h"
#include "engine/SearchEngine.h"
#include "foundation/LogFile.h"
#include "foundation/RegistrySettings.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

__attribute__((noinline, no_sanitize("undefined"))) int ReadThroughNull()
{
    volatile int* volatile pointer = nullptr;
    return *pointer;
}

// A private engine over its own settings file, selection and lists.
class SearchEngineTest : public PrivateEngineTest
{
protected:
    SearchEngineTest() : PrivateEngineTest("engine") {}

    // Runs the Fast method with the given driver, recording each progress callback's stage code and
    // step-bar flag, and each item callback.
    void RunWith(SearchDriver driver)
    {
        m_engine.SetDriver(SearchMethod::Fast, std::move(driver));
        m_engine.Run(
            [this](SearchProgress* p) {
                m_progress.emplace_back(p->StageCode.load(), p->StepBarFlag.load());
            },
            [this](ResultSet* set, FoundItem* item) {
                m_itemCalls.push_back(item ? item->Name : L"<begin>");
                if (item)
                    set->Append(*item);
            });
    }

    std::vector<std::pair<int32_t, int32_t>> m_progress;
    std::vector<std::wstring> m_itemCalls;
};

TEST_F(SearchEngineTest, DefaultSizeOfDeletedFileIsWholeMegabytesFromOneToThirtyTwo)
{
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 1},      {1023, 1},   {1024, 1},
                                                   {33792, 32}, {40960, 32}, {5000, 4}};
    for (auto [stored, megabytes] : cases) {
        SetPreference(L"Default size of deleted file", stored);
        RunWith([](CSearchEngine&) { return 0; });
        EXPECT_EQ(m_engine.Progress.DefaultSizeOfDeletedFileMB.load(), megabytes) << stored;
    }
}

TEST_F(SearchEngineTest, ReadsTheSearchPreferencesAtTheStartOfEveryRun)
{
    SetPreference(L"Skip temporary files", 0);
    RunWith([](CSearchEngine& e) {
        EXPECT_EQ(e.Progress.DetermineFileTypes.load(), 1);
        EXPECT_EQ(e.Progress.SkipTemporaryFiles.load(), 0);
        EXPECT_EQ(e.Progress.SkipOverwrittenFiles.load(), 1);
        return 0;
    });
}

TEST_F(SearchEngineTest, AnnouncesStagesInTwoStepsAndEndsWithAFinalCallback)
{
    RunWith([](CSearchEngine& e) {
        e.AnnounceStage(SearchStage::FatDiskScan);
        e.AnnounceStage(SearchStage::AnalyzeFoundData1);
        return 0;
    });
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {0x1002, 0}, {0x100A, 1}, {0x1005, 1}, {0x100D, 1}, {0x100D, 1}};
    EXPECT_EQ(m_progress, expected);
}

TEST_F(SearchEngineTest, AnnouncesTheNewResultSetBeforeAnyItemAndKeepsItInTheList)
{
    RunWith([](CSearchEngine& e) {
        FoundItem item;
        item.Name = L"a.txt";
        e.ReportItem(item);
        return 0;
    });
    ASSERT_EQ(m_itemCalls, (std::vector<std::wstring>{L"<begin>", L"a.txt"}));
    ASSERT_EQ(m_resultSets.Count(), 1u);
    EXPECT_EQ(m_resultSets.Newest()->Count(), 1u);
    EXPECT_EQ(m_resultSets.Newest()->StartTime, m_engine.Progress.StartTime.load());
}

// A processor fault in a driver ends its phase as an exception does: each run on a thread of its
// own, as the search page's worker is, which nothing else prepared for faults.
TEST_F(SearchEngineTest, ADriverExceptionOrProcessorFaultIsLoggedAndTheRunStillEnds)
{
    const std::pair<const char*, std::function<int(CSearchEngine&)>> cases[] = {
        {"exception", [](CSearchEngine&) -> int { throw std::runtime_error("damaged"); }},
        {"fault", [](CSearchEngine&) -> int { return ReadThroughNull(); }},
    };
    for (const auto& [what, driver] : cases) {
        SCOPED_TRACE(what);
        m_progress.clear();
        const fs::path logPath = m_dir / "run.log";
        ASSERT_EQ(theLog.Open(logPath.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"a", L"b", L"c", L"d"),
                  0);
        std::thread scanning([&, &driver = driver] { RunWith(driver); });
        scanning.join();
        theLog.Close();

        std::ifstream in(logPath);
        std::stringstream text;
        text << in.rdbuf();
        const std::string log = text.str();
        const auto internal = log.find("Internal error!");
        const auto elapsed = log.find("Time elapsed: ");
        ASSERT_NE(internal, std::string::npos);
        ASSERT_NE(elapsed, std::string::npos);
        EXPECT_LT(internal, elapsed);
        EXPECT_EQ(m_progress.size(), 1u); // the final callback
    }
}

TEST_F(SearchEngineTest, NoFinalCallbackAfterACancelOrAFailedDriver)
{
    RunWith([](CSearchEngine& e) {
        e.Progress.CancelFlag = 1;
        return 0;
    });
    EXPECT_TRUE(m_progress.empty());

    m_engine.Progress.CancelFlag = 0;
    RunWith([](CSearchEngine&) { return -2; });
    EXPECT_TRUE(m_progress.empty());
    EXPECT_EQ(m_resultSets.Count(), 2u);
    EXPECT_EQ(m_resultSets.Newest()->Count(), 0u);
}

TEST_F(SearchEngineTest, AStopAskedForBeforeTheRunIsKept)
{
    m_engine.Progress.CancelFlag = 1;
    bool sawCancel = false;
    RunWith([&](CSearchEngine& e) {
        sawCancel = e.Progress.IsCancelled();
        return 0;
    });
    EXPECT_TRUE(sawCancel);
}

TEST_F(SearchEngineTest, ARunStartedWhileAnAbandonedOneEndsWaitsForIt)
{
    std::mutex eventsLock;
    std::vector<std::string> events;
    const auto note = [&](const std::string& event) {
        const std::lock_guard<std::mutex> lock(eventsLock);
        events.push_back(event);
    };
    std::promise<void> abandonedStarted, letAbandonedGo;
    std::atomic<int> runs{0};
    m_engine.SetDriver(SearchMethod::Fast, [&](CSearchEngine& engine) {
        if (runs++ > 0) {
            note("next begins");
            return 0;
        }
        note("abandoned begins");
        engine.Cancel();
        abandonedStarted.set_value();
        letAbandonedGo.get_future().wait();
        note("abandoned ends");
        return 0;
    });

    std::thread abandoned([this] { m_engine.Run(nullptr, nullptr); });
    abandonedStarted.get_future().wait();
    std::thread next([this] { m_engine.Run(nullptr, nullptr); });
    // A negative check: a next run that did not wait would begin in this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    letAbandonedGo.set_value();
    abandoned.join();
    next.join();

    const std::vector<std::string> expected = {"abandoned begins", "abandoned ends", "next begins"};
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(m_engine.Progress.IsCancelled()); // the caller clears the flag, never the engine
    m_engine.Progress.CancelFlag = 0;
}

TEST_F(SearchEngineTest, ASecondRunStartsFromAClearedRecordButKeepsTheScannedSources)
{
    RunWith([](CSearchEngine& e) {
        e.Progress.FilesFound = 7;
        e.NamelessFileCounter = 3;
        e.ScannedSources.Append(DiskSource{});
        return 0;
    });
    EXPECT_EQ(m_engine.NamelessFileCounter.load(), 0u);

    RunWith([](CSearchEngine& e) {
        EXPECT_EQ(e.Progress.FilesFound.load(), 0u);
        e.ScannedSources.Append(DiskSource{});
        return 0;
    });
    EXPECT_EQ(m_sources.Count(), 2u);
}

} // namespace

namespace {

TEST(FoundItemIntake, NamesNamelessFilesFromTheRunCounter)
{
    SearchSelection selection;
    ResultSetList sets;
    ScannedSourceList sources;
    CSearchEngine engine(selection, sets, sources, theSettings);
    ResultSet set(0);

    FoundItem named;
    named.Name = L"keep.doc";
    FoundItem bare;
    FoundItem withExtension;
    withExtension.Extension = L"jpg";

    EXPECT_EQ(StoreFoundItem(engine, set, named), 0u);
    EXPECT_EQ(StoreFoundItem(engine, set, bare), 1u);
    EXPECT_EQ(StoreFoundItem(engine, set, withExtension), 2u);
    EXPECT_EQ(set.At(0).Name, L"keep.doc");
    EXPECT_EQ(set.At(1).Name, L"file000001");
    EXPECT_EQ(set.At(2).Name, L"file000002.jpg");
    EXPECT_EQ(engine.NamelessFileCounter.load(), 2u);
}

} // namespace

namespace {

// A first stop may be taken by a whole-disk search to analyse what it read, and given back after;
// a stop asked again, or a full stop, is never taken, so no stop is lost.
TEST(SearchStopFlag, OnlyAFirstStopIsTakenForAnAnalysisAndAFurtherOneEndsIt)
{
    struct Case
    {
        const char* name;
        std::function<void(SearchProgress&)> ask;
        bool taken;
    };
    const Case cases[] = {
        {"no stop", [](SearchProgress&) {}, false},
        {"one stop", [](SearchProgress& p) { p.AskStop(); }, true},
        {"two stops", [](SearchProgress& p) { p.AskStop(), p.AskStop(); }, false},
        {"a full stop", [](SearchProgress& p) { p.AskFullStop(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchProgress progress;
        c.ask(progress);
        const bool asked = progress.IsCancelled();
        EXPECT_EQ(progress.TakeStop(), c.taken);
        EXPECT_EQ(progress.IsAnalysingAfterStop(), c.taken);
        EXPECT_EQ(progress.IsCancelled(), asked && !c.taken);
        EXPECT_EQ(progress.Snapshot().IsAnalysingAfterStop(), c.taken);
        if (!c.taken)
            continue;
        // Given back, the run ends as stopped; a stop during the analysis ends it and stays.
        SearchProgress again;
        again.AskStop();
        ASSERT_TRUE(again.TakeStop());
        again.AskStop();
        EXPECT_TRUE(again.IsCancelled());
        EXPECT_FALSE(again.IsAnalysingAfterStop());
        again.GiveBackStop();
        EXPECT_EQ(again.CancelFlag.load(), SearchProgress::kFullStop);
        progress.GiveBackStop();
        EXPECT_EQ(progress.CancelFlag.load(), SearchProgress::kStop);
        progress.ClearStop();
        EXPECT_FALSE(progress.IsCancelled());
        EXPECT_EQ(progress.StopTaken.load(), 0);
    }
}

// While a whole disk's analysis takes stops as they are asked, a first stop (or one pending as it
// begins) is taken at once and the analysis goes on; a further one ends it; the stop is given back
// at the end only when one was taken.
TEST(SearchStopFlag, DuringTheAnalysisAFirstStopIsTakenAsItIsAsked)
{
    struct Case
    {
        const char* name;
        std::function<void(SearchProgress&)> before; // asked before the analysis begins
        int stopsDuring;
        bool analysing; // after the stops asked during it
        int32_t flagAtTheEnd;
    };
    const Case cases[] = {
        {"no stop", [](SearchProgress&) {}, 0, false, 0},
        {"one stop", [](SearchProgress&) {}, 1, true, SearchProgress::kStop},
        {"two stops", [](SearchProgress&) {}, 2, false, SearchProgress::kFullStop},
        {"one pending as it begins", [](SearchProgress& p) { p.AskStop(); }, 0, true, SearchProgress::kStop},
        {"a full stop before", [](SearchProgress& p) { p.AskFullStop(); }, 0, false,
         SearchProgress::kFullStop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchProgress progress;
        c.before(progress);
        progress.TakeFirstStopAsAsked();
        for (int i = 0; i < c.stopsDuring; ++i)
            progress.AskStop();
        EXPECT_EQ(progress.IsAnalysingAfterStop(), c.analysing);
        EXPECT_EQ(progress.IsCancelled(), c.flagAtTheEnd == SearchProgress::kFullStop);
        progress.GiveBackStop();
        EXPECT_EQ(progress.CancelFlag.load(), c.flagAtTheEnd);
        // Once given back, a stop is asked as before any analysis.
        progress.ClearStop();
        progress.AskStop();
        EXPECT_EQ(progress.CancelFlag.load(), SearchProgress::kStop);
    }
}

// Waits for the other thread of a round: a short spin, then the processor is given away, so that
// the harness neither races ahead nor starves a busy machine.
void AwaitRound(const std::atomic<int>& mark, int round)
{
    for (int spins = 0; mark.load() != round; ++spins) {
        if (spins > 1000)
            std::this_thread::yield();
    }
}

void SpinFor(int steps)
{
    std::atomic<int> counter{0};
    while (counter.fetch_add(1, std::memory_order_relaxed) < steps) {
    }
}

// The interface asks a full stop (the second stop, or Back) while the scanning thread takes the
// first one for its analysis: whichever comes first, the full stop is never lost. Each round starts
// the two calls together, each after its own short delay so that one sweeps across the other; an unguarded
// full stop was overwritten in several rounds of every thousand.
TEST(SearchStopFlag, AFullStopAskedWhileTheFirstIsTakenIsNeverLost)
{
    struct Case
    {
        const char* name;
        std::function<void(SearchProgress&)> take;
    };
    const Case cases[] = {
        {"taken for an analysis of what was read", [](SearchProgress& p) { p.TakeStop(); }},
        {"taken as the whole disk's analysis begins", [](SearchProgress& p) { p.TakeFirstStopAsAsked(); }},
    };
    constexpr int kRounds = 5000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchProgress progress;
        std::atomic<int> armed{-1};
        std::atomic<int> go{-1};
        std::atomic<int> asked{-1};
        std::thread interface([&] {
            for (int r = 0; r < kRounds; ++r) {
                armed.store(r);
                AwaitRound(go, r);
                SpinFor(r % 97);
                progress.AskFullStop();
                asked.store(r);
            }
        });
        int lost = 0;
        for (int r = 0; r < kRounds; ++r) {
            progress.ClearStop();
            progress.AskStop();
            AwaitRound(armed, r);
            go.store(r);
            SpinFor(r % 89);
            c.take(progress);
            AwaitRound(asked, r);
            if (progress.CancelFlag.load() != SearchProgress::kFullStop)
                ++lost;
        }
        interface.join();
        EXPECT_EQ(lost, 0) << "full stops lost in " << kRounds << " rounds";
    }
}

} // namespace
