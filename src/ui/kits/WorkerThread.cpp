/*
 * Runs a window's background work on a std::thread and stops it without blocking the interface.
 * Start wraps the body so the shared CWorkerState is marked ended however the body leaves. Release
 * joins an ended thread, or marks its state abandoned and detaches it. StopWorker and
 * WaitForWorkerEnd poll the state in short slices while processing events, so a worker blocked in
 * a sent uiCall can finish. StopWorker also counts meta-call events to tell a busy worker from a
 * hung one.
 */
#include "ui/kits/WorkerThread.h"

#include "foundation/LogFile.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

namespace {

// This slice bounds how long pending events wait between processing rounds.
constexpr std::chrono::milliseconds kWaitSlice{10};

// Counts the calls workers deliver to the interface: uiCall carries them to the application object
// as meta-call events. A worker that keeps calling is alive and making progress.
class CWorkerCallCounter : public QObject
{
public:
    CWorkerCallCounter()
    {
        // A filter on the application object sees events delivered to it, which is where uiCall
        // queues its calls.
        if (QCoreApplication* application = QCoreApplication::instance())
            application->installEventFilter(this);
    }
    ~CWorkerCallCounter() override
    {
        if (QCoreApplication* application = QCoreApplication::instance())
            application->removeEventFilter(this);
    }
    int TakeCount() { return std::exchange(m_count, 0); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall && watched == QCoreApplication::instance())
            ++m_count;
        // Events are never swallowed, only counted.
        return false;
    }

private:
    int m_count = 0;
};

void ProcessPendingEvents()
{
    if (QCoreApplication::instance() == nullptr)
        return;
    // processEvents handles what is pending and returns; it does not run a blocking loop.
    QEventLoop loop;
    loop.processEvents(QEventLoop::AllEvents);
}

void WriteDebugLine(const char* line)
{
    if (line != nullptr && theLog.IsDebugMode())
        theLog.Printf("%s", line);
}

} // namespace

bool CWorkerState::HasEnded() const
{
    std::lock_guard lock(m_lock);
    return m_ended;
}

bool CWorkerState::WaitEnded(std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_lock);
    // The predicate covers spurious wakeups and a MarkEnded that came before the wait began.
    return m_endedSignal.wait_for(lock, limit, [this] { return m_ended; });
}

void CWorkerState::MarkEnded()
{
    {
        std::lock_guard lock(m_lock);
        // The flag is set under the lock before notifying, so a waiter that checks the predicate
        // cannot miss it.
        m_ended = true;
    }
    m_endedSignal.notify_all();
}

CWorkerThread::~CWorkerThread()
{
    Release();
}

void CWorkerThread::Start(Body body)
{
    // Assigning to a joinable std::thread calls std::terminate, so the previous run must be joined
    // or detached first.
    Release();
    // Each run gets its own state, and the thread's lambda holds a copy, so the state outlives
    // this object and a later Start.
    m_state = std::make_shared<CWorkerState>();
    m_thread = std::thread([state = m_state, body = std::move(body)] {
        // MarkEnded follows the body even when it throws, so a waiting window never waits in vain.
        struct EndMarker
        {
            CWorkerState& State;
            ~EndMarker() { State.MarkEnded(); }
        } endMarker{*state};
        body(state);
    });
}

bool CWorkerThread::HasThread() const
{
    return m_thread.joinable();
}

bool CWorkerThread::IsFinished() const
{
    return !m_state || m_state->HasEnded();
}

void CWorkerThread::Release()
{
    if (!m_thread.joinable())
        return;
    // m_ended is set by the end marker as the thread function exits, so this join waits only
    // briefly.
    if (m_state->HasEnded()) {
        m_thread.join();
        return;
    }
    // The state is abandoned before the detach, so the thread's later uiCalls with this state are
    // dropped.
    m_state->Abandon();
    m_thread.detach();
}

bool CSourceReadWatch::IsReading()
{
    return IsReading(ondrevo::platform::CountSourceReads(), std::chrono::steady_clock::now());
}

bool CSourceReadWatch::IsReading(const ondrevo::platform::SourceReadCounts& counts,
                                 std::chrono::steady_clock::time_point now)
{
    const bool underWay = counts.Begun > counts.Ended;
    // The first look only learns where the reads stand.
    const bool moved = m_looked && (counts.Begun != m_last.Begun || counts.Ended != m_last.Ended);
    // On the first look, moved is false and m_lastMove is now, so the result is just whether a
    // read is pending. If the counts never change and a read stays pending, the result turns false
    // 60 s later.
    if (!m_looked || moved)
        m_lastMove = now;
    m_looked = true;
    m_last = counts;
    return moved || (underWay && now - m_lastMove < kLongestRead);
}

WorkerStopResult StopWorker(CWorkerThread& worker, const WorkerStopOptions& options)
{
    // With nothing running, StopWorker only releases: no pause, no flag, no log line.
    if (worker.IsFinished()) {
        worker.Release();
        return WorkerStopResult::AlreadyFinished;
    }
    // The worker may start a new run while events are processed; this stop concerns this run.
    const std::shared_ptr<const CWorkerState> state = worker.State();
    // This sleep blocks the interface thread, 100 ms by default.
    std::this_thread::sleep_for(options.PauseBeforeFlag);
    if (options.SetStopFlag)
        options.SetStopFlag();

    CWorkerCallCounter calls;
    auto quietSince = std::chrono::steady_clock::now();
    bool ended = state->HasEnded();
    while (!ended) {
        ProcessPendingEvents();
        // A worker call delivered during processing, or a true KeepsWorking, restarts the quiet
        // clock.
        if (calls.TakeCount() > 0 || (options.KeepsWorking && options.KeepsWorking()))
            quietSince = std::chrono::steady_clock::now();
        ended = state->WaitEnded(kWaitSlice);
        // With the defaults, a worker that stops calling gets 1500 ms, about 150 slices, before
        // the loop breaks and Release below abandons it.
        if (!ended && std::chrono::steady_clock::now() - quietSince >= options.QuietLimit)
            break;
    }
    WriteDebugLine(ended ? options.StoppedLogLine : options.TerminatedLogLine);
    if (options.ResetLogIndent)
        theLog.IndentLevel = 0;
    // Only touch the worker object when it still owns this run.
    if (worker.State() == state)
        worker.Release();
    return ended ? WorkerStopResult::Stopped : WorkerStopResult::Abandoned;
}

bool WaitForWorkerEnd(CWorkerThread& worker, std::chrono::milliseconds limit)
{
    const std::shared_ptr<const CWorkerState> state = worker.State();
    // A worker that was never started counts as ended.
    if (!state)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool ended = state->HasEnded();
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        ProcessPendingEvents();
        ended = state->WaitEnded(kWaitSlice);
    }
    // A run that has not ended is left joinable and untouched.
    if (ended && worker.State() == state)
        worker.Release();
    return ended;
}
