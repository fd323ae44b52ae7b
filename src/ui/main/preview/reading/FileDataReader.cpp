#include "ui/main/preview/reading/FileDataReader.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "foundation/LogFile.h"

// Everything the thread touches; it keeps its own reference, so an abandoned thread never touches
// freed memory.
struct CFileDataReader::Shared
{
    LoadingHandler onLoading;
    ResultHandler onResult;
    ReadFunction read;
    std::mutex lock;
    std::condition_variable ended;
    bool running = false; // a thread runs (it clears this under the lock as its last act)
    bool stopped = false; // the owner is gone: report nothing more
    std::optional<FileDataRequest> pending;
    std::atomic<int32_t> cancel{0};
    FileDataProgress progress;
};

CFileDataReader::CFileDataReader(LoadingHandler onLoading, ResultHandler onResult, ReadFunction read)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->onLoading = std::move(onLoading);
    m_shared->onResult = std::move(onResult);
    m_shared->read = std::move(read);
}

CFileDataReader::~CFileDataReader()
{
    if (!StopAndWait(std::chrono::seconds(5)))
        theLog.Printf("CMainDlg: the file data reader was terminated\r\n");
}

int CFileDataReader::StartReadFileInfo(const FileDataRequest& request)
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    m_shared->stopped = false;
    if (m_shared->running) {
        m_shared->cancel = 1;
        m_shared->pending = request;
        return -2;
    }
    m_shared->running = true;
    m_shared->cancel = 0;
    std::thread(Run, m_shared, request).detach();
    return 0;
}

void CFileDataReader::Stop()
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    m_shared->stopped = true;
    m_shared->pending.reset();
    m_shared->cancel = 1;
}

bool CFileDataReader::StopAndWait(std::chrono::milliseconds timeout)
{
    Stop();
    std::unique_lock<std::mutex> guard(m_shared->lock);
    return m_shared->ended.wait_for(guard, timeout, [this] { return !m_shared->running; });
}

const FileDataProgress& CFileDataReader::Progress() const
{
    return m_shared->progress;
}

bool CFileDataReader::IsRunning() const
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->running;
}

void CFileDataReader::Run(std::shared_ptr<Shared> shared, FileDataRequest request)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            if (shared->stopped)
                break;
        }
        shared->progress.Reset();
        if (shared->onLoading)
            shared->onLoading(true);
        const FileDataResult result = shared->read(request, shared->cancel, &shared->progress);
        bool report;
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            report = shared->cancel == 0 && !shared->stopped;
        }
        if (report) {
            if (shared->onLoading)
                shared->onLoading(false);
            if (shared->onResult)
                shared->onResult(request, result);
        }
        // A request that arrived meanwhile is served next; the check and the end of the thread
        // happen under one lock, so no request is lost between them.
        std::lock_guard<std::mutex> guard(shared->lock);
        if (!shared->pending || shared->stopped) {
            shared->running = false;
            shared->ended.notify_all();
            return;
        }
        request = *shared->pending;
        shared->pending.reset();
        shared->cancel = 0;
    }
    std::lock_guard<std::mutex> guard(shared->lock);
    shared->running = false;
    shared->ended.notify_all();
}
