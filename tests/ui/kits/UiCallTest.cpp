#include "ui/kits/UiCall.h"
#include "ui/kits/WorkerThread.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Processes events until the condition holds or five seconds pass.
template <typename Condition> bool ProcessEventsUntil(Condition condition)
{
    for (int i = 0; i < 500 && !condition(); ++i)
        QTest::qWait(10);
    return condition();
}

} // namespace

TEST(UiCallTest, SentCallOnTheInterfaceThreadRunsAtOnce)
{
    QObject window;
    bool ran = false;
    EXPECT_TRUE(uiCall(&window, [&] { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST(UiCallTest, PostedCallWaitsForTheEventLoop)
{
    QObject window;
    bool ran = false;
    EXPECT_TRUE(uiCall(
        &window, [&] { ran = true; }, UiCallMode::Posted));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(ProcessEventsUntil([&] { return ran; }));
}

TEST(UiCallTest, SentCallFromAWorkerRunsOnTheInterfaceThreadAndWaits)
{
    QObject window;
    QThread* ranOn = nullptr;
    std::atomic<bool> workerSawResult = false;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        int value = 0;
        const bool ran = uiCall(&window, [&] {
            ranOn = QThread::currentThread();
            value = 42;
        });
        workerSawResult = ran && value == 42;
        done = true;
    });
    EXPECT_TRUE(ProcessEventsUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    EXPECT_TRUE(workerSawResult);
}

TEST(UiCallTest, NothingRunsOnceTheWindowIsGone)
{
    auto window = std::make_unique<QObject>();
    bool ran = false;
    EXPECT_TRUE(uiCall(
        window.get(), [&] { ran = true; }, UiCallMode::Posted));
    window.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);

    // A worker's sent call to a window destroyed while the call waits returns without running.
    window = std::make_unique<QObject>();
    std::atomic<bool> queued = false;
    std::atomic<int> result = -1;
    std::thread worker([&, target = window.get()] {
        queued = true;
        result = uiCall(target, [&] { ran = true; }) ? 1 : 0;
    });
    while (!queued)
        std::this_thread::yield();
    QThread::msleep(20); // the call is in the queue by now, or will find the window gone
    window.reset();
    EXPECT_TRUE(ProcessEventsUntil([&] { return result.load() != -1; }));
    worker.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(ran);
}

TEST(UiCallTest, AnAbandonedWorkersCallsAreDropped)
{
    QObject window;
    auto state = std::make_shared<CWorkerState>();
    bool ran = false;
    EXPECT_TRUE(uiCall(&window, state, [&] { ran = true; }));
    EXPECT_TRUE(ran);
    ran = false;
    state->Abandon();
    EXPECT_FALSE(uiCall(&window, state, [&] { ran = true; }));
    EXPECT_FALSE(uiCall(
        &window, state, [&] { ran = true; }, UiCallMode::Posted));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}
