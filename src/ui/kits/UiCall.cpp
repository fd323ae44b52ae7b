#include "ui/kits/UiCall.h"

#include "ui/kits/WorkerThread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

bool IsInterfaceThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

bool uiCall(QObject* window, std::function<void()> function, UiCallMode mode)
{
    return uiCall(window, nullptr, std::move(function), mode);
}

bool uiCall(QObject* window, const std::shared_ptr<const CWorkerState>& worker,
            std::function<void()> function, UiCallMode mode)
{
    QCoreApplication* application = QCoreApplication::instance();
    // An abandoned worker's window may be gone already: its pointer is not even looked at.
    if (application == nullptr || window == nullptr || (worker && worker->IsAbandoned()))
        return false;
    // Checked again where the function runs: the window may go while the call waits in the queue.
    const QPointer<QObject> guard(window);
    auto mayRun = [guard, worker] { return !guard.isNull() && !(worker && worker->IsAbandoned()); };
    if (!mayRun())
        return false;

    if (mode == UiCallMode::Posted) {
        QMetaObject::invokeMethod(
            application,
            [mayRun, function = std::move(function)] {
                if (mayRun())
                    function();
            },
            Qt::QueuedConnection);
        return true;
    }
    if (IsInterfaceThread()) {
        function();
        return true;
    }
    bool ran = false;
    QMetaObject::invokeMethod(
        application,
        [&] {
            if (!mayRun())
                return;
            function();
            ran = true;
        },
        Qt::BlockingQueuedConnection);
    return ran;
}
