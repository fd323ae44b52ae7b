/*
 * Runs preview jobs on detached threads, at most kMaxThreads at a time plus one waiting job, and
 * posts their results to the application's thread. Start launches a thread or parks the job as
 * pending, and each Run thread takes the pending job when its own ends. State lives in a Shared
 * block held by every thread, so the singleton's destructor only marks it closed. Deliver posts
 * only while both the owner and the application object exist.
 */
#include "ui/main/preview/windows/PreviewJobs.h"

#include <QCoreApplication>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

struct CPreviewJobs::Shared
{
    mutable std::mutex lock;
    std::condition_variable ended;
    int running = 0;
    bool closed = false;          // the owner is gone: nothing more starts or is delivered
    bool applicationGone = false; // nothing is delivered until another application object is made
    std::optional<Job> pending;
};

namespace {

std::atomic<bool> g_watchingApplication{false};

} // namespace

JobBytes JobBytes::Keep(const uint8_t* data, uint32_t size, std::shared_ptr<const std::vector<uint8_t>> owner)
{
    const auto address = reinterpret_cast<uintptr_t>(data);
    // The owner is shared only when the whole range lies inside its vector; otherwise the bytes
    // are copied, so the job always holds the memory it points into.
    if (owner && address >= reinterpret_cast<uintptr_t>(owner->data()) &&
        address + size <= reinterpret_cast<uintptr_t>(owner->data() + owner->size()))
        return JobBytes{std::move(owner), data, size};
    auto copy = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    return JobBytes{copy, copy->data(), size};
}

CPreviewJobs& CPreviewJobs::Instance()
{
    static CPreviewJobs jobs;
    return jobs;
}

CPreviewJobs::CPreviewJobs() : m_shared(std::make_shared<Shared>()) {}

CPreviewJobs::~CPreviewJobs()
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    m_shared->closed = true;
    m_shared->pending.reset();
}

void CPreviewJobs::Start(Job job)
{
    // The application object may go away while a job runs: its destructor tells the jobs first, so
    // that no job posts to an application being destroyed.
    const bool watch = !g_watchingApplication.exchange(true);
    if (watch)
        qAddPostRoutine(OnApplicationGone);
    std::lock_guard<std::mutex> guard(m_shared->lock);
    if (watch)
        m_shared->applicationGone = false;
    if (m_shared->closed)
        return;
    if (m_shared->running >= kMaxThreads) {
        // Only one job waits; a newer job replaces the waiting one, which never runs.
        m_shared->pending = std::move(job);
        return;
    }
    ++m_shared->running;
    std::thread(Run, m_shared, std::move(job)).detach();
}

void CPreviewJobs::Deliver(Delivery delivery)
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    QCoreApplication* application = QCoreApplication::instance();
    if (m_shared->closed || m_shared->applicationGone || !application)
        return;
    // The queued call on the application object runs the delivery in the application's thread.
    // Posting under the lock keeps OnApplicationGone from coming between the check and the post.
    QMetaObject::invokeMethod(application, std::move(delivery), Qt::QueuedConnection);
}

bool CPreviewJobs::DropAndWait(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard(m_shared->lock);
    m_shared->pending.reset();
    // Returns false when jobs are still running at the timeout; running jobs are not stopped.
    return m_shared->ended.wait_for(guard, timeout, [this] { return m_shared->running == 0; });
}

int CPreviewJobs::Running() const
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->running;
}

void CPreviewJobs::OnApplicationGone()
{
    CPreviewJobs& jobs = Instance();
    std::lock_guard<std::mutex> guard(jobs.m_shared->lock);
    jobs.m_shared->applicationGone = true;
    g_watchingApplication = false;
}

void CPreviewJobs::Run(std::shared_ptr<Shared> shared, Job job)
{
    for (;;) {
        job();
        job = nullptr; // what the job holds goes before the next one starts
        std::lock_guard<std::mutex> guard(shared->lock);
        if (!shared->pending || shared->closed) {
            --shared->running;
            shared->ended.notify_all();
            return;
        }
        job = std::move(*shared->pending);
        shared->pending.reset();
    }
}
