#pragma once

// A window's worker thread and the one way to stop it without freezing the window.
//
//   CWorkerThread m_worker;                        // member of the window
//   m_progress->CancelFlag = 0;                    // stop flags are cleared here, never by the worker
//   m_worker.Start([run = m_run, this](const std::shared_ptr<const CWorkerState>& state) {
//       while (!run->Cancelled()) { ...; uiCall(this, state, [this] { Show(...); }); }
//   });
//   ...
//   StopWorker(m_worker, {.SetStopFlag = [run = m_run] { run->CancelFlag = 1; },
//                         .StoppedLogLine = "Scanning thread stopped",
//                         .TerminatedLogLine = "Scanning thread terminated"});
//
// No thread is ever killed. While waiting, the interface thread keeps processing events, so a
// worker inside a sent uiCall is served. When the worker neither ends nor calls the interface for
// the quiet limit, it is abandoned: the thread is detached, its uiCalls made with its state do
// nothing any more, and it ends at its next flag test. The body must therefore hold everything it
// touches by shared ownership (captured shared_ptrs), never by reference to the window.
// A CWorkerThread destroyed while its thread runs abandons it the same way (never std::terminate).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/DeviceFile.h"

// What a worker and the window share about one run of the worker.
class CWorkerState
{
public:
    bool IsAbandoned() const { return m_abandoned.load(); }
    bool HasEnded() const;
    // True when the worker ended within the limit.
    bool WaitEnded(std::chrono::milliseconds limit) const;

    void Abandon() { m_abandoned.store(true); }
    void MarkEnded();

private:
    std::atomic<bool> m_abandoned{false};
    mutable std::mutex m_lock;
    mutable std::condition_variable m_endedSignal;
    bool m_ended = false;
};

class CWorkerThread
{
public:
    using Body = std::function<void(const std::shared_ptr<const CWorkerState>& state)>;

    CWorkerThread() = default;
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts a run on a new thread. A previous run is released first: joined when it has ended,
    // else abandoned (callers stop it before, with StopWorker).
    void Start(Body body);

    // A run was started and has not been released by a stop: the "handle" of the window.
    bool HasThread() const;
    // No run, or the run's body has returned: the window's "finished" flag.
    bool IsFinished() const;
    // The state of the latest run (also of an abandoned one); null before the first Start.
    std::shared_ptr<const CWorkerState> State() const { return m_state; }

    // Joins an ended thread, or abandons and detaches a running one; the state stays for waits.
    void Release();

private:
    std::thread m_thread;
    std::shared_ptr<CWorkerState> m_state;
};

enum class WorkerStopResult {
    AlreadyFinished, // nothing ran or it had ended: nothing was logged
    Stopped,         // the worker ended after the stop flag
    Abandoned,       // it went quiet for the limit and was left to end on its own
};

struct WorkerStopOptions
{
    // Sets the run's stop flag (the progress record's cancel flag, ...).
    std::function<void()> SetStopFlag;
    // Debug log lines; null writes none.
    const char* StoppedLogLine = nullptr;
    const char* TerminatedLogLine = nullptr;
    // The pause before the flag is set, giving a worker about to end the chance to end by itself.
    std::chrono::milliseconds PauseBeforeFlag{100};
    // How long the worker may stay without ending and without a call to the interface.
    std::chrono::milliseconds QuietLimit{1500};
    // While this answers true the worker does what the stop left it to do, shown by the window and
    // ended by a further stop of the window's own: it is not abandoned, however quiet.
    std::function<bool()> KeepsWorking{};
    // The log indentation goes back to 0 (the worker may have ended mid-indent).
    bool ResetLogIndent = true;
};

// Tells a worker busy reading its sources (a failing disk answers each read only after seconds)
// from one that hangs, for KeepsWorking: it is at work while the program's reads move (one began or
// ended since the last look), and while one is under way that has not taken longer than any read may.
class CSourceReadWatch
{
public:
    static constexpr std::chrono::seconds kLongestRead{60};

    bool IsReading();
    // The same from given counts at a given time.
    bool IsReading(const ondrevo::platform::SourceReadCounts& counts,
                   std::chrono::steady_clock::time_point now);

private:
    bool m_looked = false;
    ondrevo::platform::SourceReadCounts m_last;
    std::chrono::steady_clock::time_point m_lastMove;
};

// The stop protocol; runs on the interface thread. Events are processed while waiting; the quiet
// clock restarts at each call the worker makes to the interface (uiCall). Afterwards the worker has
// no thread handle (HasThread false) and the window's own finished state can be set. Code calling
// it from an event handler re-checks its own state after it returns: queued calls ran meanwhile.
// The CWorkerThread must outlive the call (windows holding one are destroyed with deleteLater).
WorkerStopResult StopWorker(CWorkerThread& worker, const WorkerStopOptions& options);

// Waits for the latest run (even an abandoned one) to end, processing events meanwhile, at most
// the limit. True when it has ended (or none ran); an ended thread is joined.
bool WaitForWorkerEnd(CWorkerThread& worker, std::chrono::milliseconds limit);
