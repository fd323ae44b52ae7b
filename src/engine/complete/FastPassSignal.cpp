/*
 * Moves a shared state from Running to Ended or Abandoned under a mutex, waking every waiter on
 * each change.
 */
#include "engine/complete/FastPassSignal.h"

void CFastPassSignal::End()
{
    Set(State::Ended);
}

void CFastPassSignal::Abandon()
{
    Set(State::Abandoned);
}

void CFastPassSignal::Set(State state)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Abandoned is final: a later End leaves it standing.
        if (m_state.load(std::memory_order_relaxed) == State::Abandoned)
            return;
        m_state.store(state, std::memory_order_release);
    }
    m_changed.notify_all();
}

CFastPassSignal::State CFastPassSignal::Wait() const
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [this] { return m_state.load(std::memory_order_acquire) != State::Running; });
    return m_state.load(std::memory_order_acquire);
}
