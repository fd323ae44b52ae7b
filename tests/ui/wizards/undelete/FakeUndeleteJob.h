#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "ui/wizards/undelete/UndeleteJob.h"

// A run that only advances the counters: so many files of so many bytes, each taking a while,
// every n-th one failing; one that ignores the cancel flag stands for a writer stuck in a read.
class CFakeUndeleteJob final : public IUndeleteJob
{
public:
    struct Script
    {
        uint32_t Files = 1;
        uint64_t BytesPerFile = 0;
        uint32_t FailEvery = 0; // 0: none fails
        std::chrono::milliseconds PerFile{0};
        std::chrono::milliseconds IgnoreCancelFor{0};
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
            std::this_thread::sleep_for(m_script.PerFile);
            if (m_progress.Cancel != 0)
                std::this_thread::sleep_for(m_script.IgnoreCancelFor);
            if (m_script.FailEvery != 0 && file % m_script.FailEvery == 0) {
                ++m_progress.FilesFailed;
                continue;
            }
            ++m_progress.FilesDone;
            m_progress.BytesDone += m_script.BytesPerFile;
        }
        if (m_progress.Cancel == 0)
            onProgress();
        Ended = true;
    }

    std::atomic<bool> Ended{false};

private:
    Script m_script;
    UndeleteProgress m_progress;
};
