#pragma once

// Calls from worker threads into the windows.
//
//   // on a worker: runs on the interface thread and waits for it (a "sent" call)
//   uiCall(this, [this] { m_status->setText(text); });
//   // queued, the worker goes on at once (a "posted" call)
//   uiCall(this, [this] { OnWorkerDone(); }, UiCallMode::Posted);
//   // a worker that may be abandoned by StopWorker passes its state: an abandoned worker's
//   // calls change nothing
//   uiCall(this, workerState, [this] { ... });
//
// On the interface thread a sent call runs at once (a blocking call to the own thread could never
// run). The function never runs once the window (any QObject) is destroyed; it holds a QPointer.
// The call is carried by the application object, which outlives every window, so a call to a
// window being destroyed is dropped rather than lost in a dead queue.

#include <QObject>

#include <functional>
#include <memory>

class CWorkerState;

enum class UiCallMode {
    Sent,   // blocking: returns after the function ran (or was dropped)
    Posted, // queued: returns at once
};

// True when the function ran (sent) or was queued (posted); false when it was dropped because the
// window is gone, the worker abandoned or no application object exists.
bool uiCall(QObject* window, std::function<void()> function, UiCallMode mode = UiCallMode::Sent);
bool uiCall(QObject* window, const std::shared_ptr<const CWorkerState>& worker,
            std::function<void()> function, UiCallMode mode = UiCallMode::Sent);

// True on the thread that runs the application's event loop.
bool IsInterfaceThread();
