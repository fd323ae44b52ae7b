#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/wizards/undelete/UndeleteJob.h"

// A run that only advances the counters: so many files of so many bytes, each taking a while,
// every n-th one failing. It can wait before a file until the test releases it, so the test acts on
// a run that is sure to be going; one that ignores the cancel flag while it waits stands for a
// writer stuck in a read.
class CFakeUndeleteJob final : public IUndeleteJob
{
public:
    struct Script
    {
        uint32_t Files = 1;
        uint64_t BytesPerFile = 0;
        uint32_t FailEvery = 0; // 0: none fails
        // Every n-th file that does not fail is written with holes (0: none), as "file<n>.bin".
        uint32_t HolesEvery = 0;
        std::chrono::milliseconds PerFile{0};
        // The run waits before this file (1-based; 0: never) until Release(), or until cancelled
        // unless it ignores the flag.
        uint32_t HoldBefore = 0;
        bool IgnoreCancel = false;
    };

    explicit CFakeUndeleteJob(Script script) : m_script(script) {}

    UndeleteProgress& Progress() override { return m_progress; }

    void Run(const std::function<void()>& onProgress, uint32_t filesToDo, uint64_t bytesToDo) override
    {
        m_progress.Reset();
        m_progress.FilesToDo = filesToDo;
        m_progress.BytesToDo = bytesToDo;
        for (uint32_t file = 1; file <= m_script.Files && m_progress.Cancel == 0; ++file) {
            onProgress();
            if (file == m_script.HoldBefore)
                Hold();
            if (m_progress.Cancel != 0)
                break;
            std::this_thread::sleep_for(m_script.PerFile);
            if (m_script.FailEvery != 0 && file % m_script.FailEvery == 0) {
                ++m_progress.FilesFailed;
                continue;
            }
            if (m_script.HolesEvery != 0 && file % m_script.HolesEvery == 0) {
                std::lock_guard<std::mutex> guard(m_lock);
                m_holes.push_back("file" + std::to_string(file) + ".bin");
                ++m_progress.FilesWithHoles;
                continue;
            }
            ++m_progress.FilesDone;
            m_progress.BytesDone += m_script.BytesPerFile;
        }
        if (m_progress.Cancel == 0)
            onProgress();
        Ended = true;
    }

    std::vector<std::string> FilesWithHoles() const override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_holes;
    }

    void Release()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_released = true;
        m_changed.notify_all();
    }

    std::atomic<bool> Ended{false};
    std::atomic<bool> Holding{false};

private:
    void Hold()
    {
        Holding = true;
        std::unique_lock<std::mutex> guard(m_lock);
        // The wizard sets the cancel flag without telling this object: it is looked at now and then.
        while (!m_changed.wait_for(guard, std::chrono::milliseconds(10), [this] {
            return m_released || (!m_script.IgnoreCancel && m_progress.Cancel != 0);
        })) {
        }
        Holding = false;
    }

    Script m_script;
    UndeleteProgress m_progress;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_holes;
    bool m_released = false;
};
