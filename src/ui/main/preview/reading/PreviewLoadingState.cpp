/*
 * Moves the loading phase on the caller's clock, which it never reads itself, and turns read
 * counters into a percent.
 */
#include "ui/main/preview/reading/PreviewLoadingState.h"

#include <algorithm>

void CPreviewLoadingState::Start(std::chrono::milliseconds now)
{
    if (IsLoading())
        return;
    m_phase = Phase::Loading;
    m_started = now;
}

bool CPreviewLoadingState::Tick(std::chrono::milliseconds now)
{
    // The phase moves to Slow here, so later ticks return false. If Start was at 1000 ms, a tick
    // at 1400 returns false and one at 1500 returns true.
    if (m_phase != Phase::Loading || now - m_started < kSlowDelay)
        return false;
    m_phase = Phase::Slow;
    return true;
}

void CPreviewLoadingState::End()
{
    // A Stopped or Idle phase is left as it is.
    if (IsLoading())
        m_phase = Phase::Idle;
}

bool CPreviewLoadingState::Stop()
{
    if (!IsLoading())
        return false;
    m_phase = Phase::Stopped;
    return true;
}

// Example: 50 of 200 gives 25; 199 of 200 is 99.5 and gives 99.
int CPreviewLoadingState::Percent(uint64_t done, uint64_t total)
{
    if (total == 0)
        return 0;
    if (done >= total)
        return 100;
    // Below 100 until the last byte is in; no overflow for any total.
    return std::min(99, static_cast<int>(static_cast<double>(done) / (static_cast<double>(total) / 100.0)));
}
