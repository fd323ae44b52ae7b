#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The bytes a job reads after the call that started it has returned: the snapshot that holds them,
// or a copy when they are not in it.
struct JobBytes
{
    std::shared_ptr<const std::vector<uint8_t>> Holder;
    const uint8_t* Data = nullptr;
    uint32_t Size = 0;

    static JobBytes Keep(const uint8_t* data, uint32_t size,
                         std::shared_ptr<const std::vector<uint8_t>> owner);
};

// The threads that build the slow part of a preview (decoding a picture) off the window thread.
//
// Each job gets a thread of its own, so a newer preview never waits for an older one that is no
// longer wanted: a job cannot be interrupted, so the older one runs to its end and its owner drops
// what it made. At most kMaxThreads jobs run at once (each may hold a few hundred MiB while it
// runs); a job started while all run waits as the one pending job, and a newer one replaces it.
// The threads own everything they touch, so neither the window nor the program's exit waits for a
// job that does not end.
class CPreviewJobs
{
public:
    static constexpr int kMaxThreads = 2;
    using Job = std::function<void()>;
    // Runs on the window thread; it decides there whether the result is still wanted.
    using Delivery = std::function<void()>;

    // The program's one set of preview threads.
    static CPreviewJobs& Instance();

    CPreviewJobs();
    // Drops the pending job; the running ones end on their own and deliver nothing.
    ~CPreviewJobs();
    CPreviewJobs(const CPreviewJobs&) = delete;
    CPreviewJobs& operator=(const CPreviewJobs&) = delete;

    void Start(Job job);
    // Queues a job's result to the window thread; nothing once the application is going away.
    void Deliver(Delivery delivery);
    // Drops the pending job and waits at most timeout for the running ones; false when one still
    // runs (it is left to end on its own).
    bool DropAndWait(std::chrono::milliseconds timeout);
    int Running() const;

private:
    struct Shared;
    static void Run(std::shared_ptr<Shared> shared, Job job);
    static void OnApplicationGone();

    std::shared_ptr<Shared> m_shared;
};
