#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

// Tells a raw pass that runs beside the fast pass of the same disk how that pass stands. Once the
// fast pass has ended, what it wrote (the claimed clusters, the folders it walked) may be read by
// the thread that saw the end; when the search leaves early (a cancel, a failure) the raw pass is
// abandoned and stops. The scanning thread sets it, the raw pass's own thread reads it.
class CFastPassSignal
{
public:
    enum class State { Running, Ended, Abandoned };

    // The fast pass has ended: everything it wrote before this call is seen by whoever sees Ended.
    void End();
    // The raw pass is to stop, whether or not the fast pass has ended; final.
    void Abandon();

    State Get() const { return m_state.load(std::memory_order_acquire); }
    // Waits while the fast pass runs.
    State Wait() const;

private:
    void Set(State state);

    std::atomic<State> m_state{State::Running};
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
};
