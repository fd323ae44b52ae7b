/*
 * These tests check uiCall, which runs a function on the interface thread for a given window
 * object. A sent call made on that thread runs at once, while a posted call waits for the event
 * loop. A sent call from a worker thread blocks that worker until the interface thread has run the
 * function. Calls are dropped, and report false where they are sent, once the window is gone or
 * the worker state was abandoned. BeforeQueuedCall hooks the application's event filter so a test
 * can act just before a queued call is delivered.
 */
#include "ui/kits/UiCall.h"
#include "support/ui/Eventually.h"
#include "ui/kits/WorkerThread.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace {

// Processes events until the condition holds or five seconds pass.
template <typename Condition> bool ProcessEventsUntil(Condition condition)
{
    return ondrevo::test::Eventually(condition);
}

// Runs a function just before the application object is given its next queued call.
class BeforeQueuedCall : public QObject
{
public:
    explicit BeforeQueuedCall(std::function<void()> before) : m_before(std::move(before))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    bool eventFilter(QObject* target, QEvent* event) override
    {
        // The hook fires only for a queued call delivered to the application object, and only
        // once.
        if (target == QCoreApplication::instance() && event->type() == QEvent::MetaCall && m_before)
            std::exchange(m_before, nullptr)();
        // Returning false lets the queued call go on to be delivered after the hook has run.
        return false;
    }

private:
    std::function<void()> m_before;
};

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
    // The worker is blocked inside uiCall until this thread runs the queued call, so events must
    // be processed here before the join.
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
    // The window is destroyed before the event loop runs, so the posted call must be dropped.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);

    // A worker's sent call to a window destroyed while the call waits returns without running.
    window = std::make_unique<QObject>();
    std::atomic<int> result = -1;
    BeforeQueuedCall destroyWindow([&] { window.reset(); });
    // The target is captured before the window is destroyed, so the worker passes the old address;
    // -1 means the worker has not returned yet.
    std::thread worker([&, target = window.get()] { result = uiCall(target, [&] { ran = true; }) ? 1 : 0; });
    EXPECT_TRUE(ProcessEventsUntil([&] { return result.load() != -1; }));
    // A null window shows that the hook destroyed it before the queued call was delivered.
    EXPECT_EQ(window, nullptr) << "the window went while the call waited";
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
    // Once the state is abandoned, sent and posted calls both report false, and processing events
    // afterwards shows that nothing was queued to run later.
    EXPECT_FALSE(uiCall(&window, state, [&] { ran = true; }));
    EXPECT_FALSE(uiCall(
        &window, state, [&] { ran = true; }, UiCallMode::Posted));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}
