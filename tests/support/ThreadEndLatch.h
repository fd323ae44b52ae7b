#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace ondrevo::test {

// Tells when every thread that called Arm() has ended: by then all it queued (calls to another
// thread, say) is queued, so a test can serve those and look at the outcome without waiting a
// fixed time. Arm() is called on the thread to watch, any number of times.
class ThreadEndLatch
{
public:
    void Arm()
    {
        thread_local Watch watch;
        if (watch.Shared)
            return;
        watch.Shared = m_state;
        std::lock_guard<std::mutex> guard(m_state->Lock);
        ++m_state->Running;
    }

    // False when an armed thread is still running after the timeout.
    bool Wait(std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> guard(m_state->Lock);
        return m_state->Ended.wait_for(guard, timeout, [this] { return m_state->Running == 0; });
    }

private:
    struct State
    {
        std::mutex Lock;
        std::condition_variable Ended;
        int Running = 0;
    };
    // Destroyed as its thread ends, after everything the thread did.
    struct Watch
    {
        std::shared_ptr<State> Shared;
        ~Watch()
        {
            if (!Shared)
                return;
            std::lock_guard<std::mutex> guard(Shared->Lock);
            --Shared->Running;
            Shared->Ended.notify_all();
        }
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace ondrevo::test
