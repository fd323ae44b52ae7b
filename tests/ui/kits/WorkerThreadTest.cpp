#include "ui/kits/WorkerThread.h"
#include "ui/kits/UiCall.h"

#include "TestPaths.h"
#include "foundation/LogFile.h"
#include "ui/Eventually.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <sstream>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A debug log in a scratch file, so the stop's log lines can be read back.
class WorkerThreadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // One file per test: CTest runs the tests of this program side by side.
        m_logPath = ondrevo::test::BuildScratchDir() /
                    (std::string("worker-stop-") +
                     testing::UnitTest::GetInstance()->current_test_info()->name() + ".log");
        std::filesystem::remove(m_logPath);
        ASSERT_EQ(
            theLog.Open(m_logPath.wstring(), OverwriteDebug, L"Ondrevo", L"1", L"0", L"", L"", L"", L""), 0);
    }
    void TearDown() override { theLog.Close(); }

    std::string LogText() const
    {
        std::ifstream file(m_logPath);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    WorkerStopOptions Options()
    {
        WorkerStopOptions options;
        options.SetStopFlag = [this] { m_stop = true; };
        options.StoppedLogLine = "Scanning thread stopped";
        options.TerminatedLogLine = "Scanning thread terminated";
        return options;
    }

    std::filesystem::path m_logPath;
    std::shared_ptr<std::atomic<bool>> m_stopShared = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool>& m_stop = *m_stopShared;
};

TEST_F(WorkerThreadTest, AFinishedWorkerIsNotStoppedAgain)
{
    CWorkerThread worker;
    EXPECT_EQ(StopWorker(worker, Options()), WorkerStopResult::AlreadyFinished);
    worker.Start([](const auto&) {});
    ASSERT_TRUE(WaitForWorkerEnd(worker, ondrevo::test::kHungTestBound));
    EXPECT_EQ(StopWorker(worker, Options()), WorkerStopResult::AlreadyFinished);
    EXPECT_FALSE(m_stop);
    EXPECT_EQ(LogText().find("Scanning thread"), std::string::npos);
}

// The worker sits in a sent call when the stop begins: the stop serves the call, the worker sees
// the flag and ends; nothing deadlocks.
TEST_F(WorkerThreadTest, AWorkerBlockedInASentCallIsServedAndStops)
{
    QObject window;
    theLog.IndentLevel = 3;
    std::atomic<bool> calling = false;
    std::atomic<int> callsServed = 0;
    CWorkerThread worker;
    worker.Start([stop = m_stopShared, &window, &calling, &callsServed](const auto& state) {
        while (!*stop) {
            calling = true;
            uiCall(&window, state, [&] { ++callsServed; });
        }
    });
    while (!calling)
        std::this_thread::yield();

    EXPECT_EQ(StopWorker(worker, Options()), WorkerStopResult::Stopped);
    EXPECT_GT(callsServed.load(), 0);
    EXPECT_FALSE(worker.HasThread());
    EXPECT_TRUE(worker.IsFinished());
    EXPECT_EQ(theLog.IndentLevel.load(), 0);
    EXPECT_NE(LogText().find("Scanning thread stopped"), std::string::npos);
}

// The worker is held inside a blocking call (a read that does not return) and ignores the flag: it
// is abandoned after the quiet limit, and when the call returns its uiCall changes nothing and it
// ends.
TEST_F(WorkerThreadTest, AWorkerThatStaysBlockedIsAbandonedAndEndsLater)
{
    QObject window;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto windowTouched = std::make_shared<std::atomic<bool>>(false);
    auto callResult = std::make_shared<std::atomic<int>>(-1);
    CWorkerThread worker;
    worker.Start([released, &window, windowTouched, callResult](const auto& state) {
        released.wait();
        *callResult = uiCall(&window, state, [windowTouched] { *windowTouched = true; }) ? 1 : 0;
    });

    WorkerStopOptions options = Options();
    options.QuietLimit = 300ms;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(StopWorker(worker, options), WorkerStopResult::Abandoned);
    EXPECT_GE(std::chrono::steady_clock::now() - began, 300ms);
    EXPECT_FALSE(worker.HasThread());
    EXPECT_TRUE(worker.State()->IsAbandoned());
    EXPECT_NE(LogText().find("Scanning thread terminated"), std::string::npos);

    release.set_value();
    EXPECT_TRUE(WaitForWorkerEnd(worker, ondrevo::test::kHungTestBound));
    EXPECT_EQ(callResult->load(), 0);
    EXPECT_FALSE(*windowTouched);
}

// Calls the worker keeps making to the interface restart the quiet clock: a slow worker that keeps
// reporting is waited for, not abandoned.
TEST_F(WorkerThreadTest, AWorkerThatKeepsCallingIsWaitedFor)
{
    QObject window;
    CWorkerThread worker;
    worker.Start([&window](const auto& state) {
        for (int i = 0; i < 12; ++i) {
            std::this_thread::sleep_for(50ms); // the work between two reports
            uiCall(&window, state, [] {});
        }
    });
    WorkerStopOptions options = Options();
    options.QuietLimit = 600ms; // far above the 50 ms between calls, far below the 1.2 s run
    EXPECT_EQ(StopWorker(worker, options), WorkerStopResult::Stopped);
}

TEST_F(WorkerThreadTest, DestroyingARunningWorkerAbandonsIt)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::shared_ptr<const CWorkerState> state;
    {
        CWorkerThread worker;
        worker.Start([released](const auto&) { released.wait(); });
        state = worker.State();
    }
    EXPECT_TRUE(state->IsAbandoned());
    release.set_value();
    EXPECT_TRUE(state->WaitEnded(5s));
}

// A worker is at work while the reads move, and while one is under way that has not yet taken the
// longest a read may; reads that stand still, none under way, show no work.
TEST(SourceReadWatchTest, ReadsThatMoveOrOneUnderWayShowWork)
{
    using namespace std::chrono_literals;
    using Counts = ondrevo::platform::SourceReadCounts;
    struct Look
    {
        Counts counts;
        std::chrono::seconds at;
        bool reading;
    };
    struct Case
    {
        const char* name;
        std::vector<Look> looks;
    };
    const Case cases[] = {
        {"no reads", {{{5, 5}, 0s, false}, {{5, 5}, 1s, false}}},
        {"reads ending", {{{5, 5}, 0s, false}, {{6, 6}, 1s, true}, {{7, 7}, 2s, true}, {{7, 7}, 3s, false}}},
        {"one under way", {{{6, 5}, 0s, true}, {{6, 5}, 59s, true}, {{6, 5}, 60s, false}}},
        {"a new read begins", {{{6, 5}, 0s, true}, {{7, 6}, 61s, true}, {{7, 6}, 100s, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSourceReadWatch watch;
        const auto start = std::chrono::steady_clock::now();
        for (const Look& look : c.looks)
            EXPECT_EQ(watch.IsReading(look.counts, start + look.at), look.reading) << look.at.count();
    }
}

} // namespace
