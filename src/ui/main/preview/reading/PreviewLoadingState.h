#pragma once

#include <chrono>
#include <cstdint>

// What the main window shows while the preview reads a file. A short read only disables the window
// (with the dots in the status line); one that lasts longer than kSlowDelay shows how much is read
// and offers Stop, which ends the read and gives the window back at once.
//
//   Idle --Start--> Loading --Tick, kSlowDelay after Start--> Slow --Stop--> Stopped
//   Loading, Slow --End--> Idle;  Stopped, Idle --Start--> Loading
//
// A read that replaces a running one is one wait for the user: Start while loading keeps the clock.
class CPreviewLoadingState
{
public:
    enum class Phase { Idle, Loading, Slow, Stopped };
    static constexpr std::chrono::milliseconds kSlowDelay{500};

    void Start(std::chrono::milliseconds now);
    // True once, on the tick that finds the read slow: the progress is to be shown now.
    bool Tick(std::chrono::milliseconds now);
    // The read ended and its result is shown.
    void End();
    // The user stops the read: true when one was loading.
    bool Stop();

    Phase GetPhase() const { return m_phase; }
    bool IsLoading() const { return m_phase == Phase::Loading || m_phase == Phase::Slow; }
    bool IsSlow() const { return m_phase == Phase::Slow; }

    // Whole percent of done out of total: 0 while the total is unknown, never above 100.
    static int Percent(uint64_t done, uint64_t total);

private:
    Phase m_phase = Phase::Idle;
    std::chrono::milliseconds m_started{0};
};
