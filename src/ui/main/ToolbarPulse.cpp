/*
 * Runs the pulse as a counter that climbs from 0 to 9 and falls back. Update picks the pulsing
 * button and restarts the count at 0. Tick moves the count one step each call and adds the
 * button's base image to get a frame.
 */
#include "ui/main/ToolbarPulse.h"

namespace {

// The top step; with base 10 the Undelete frames reach 19.
constexpr int kLastStep = 9;

} // namespace

CToolbarPulse::Button CToolbarPulse::Update(bool wizardRunning, bool anyResults)
{
    m_falling = false;
    m_step = 0;
    if (wizardRunning) {
        // Both buttons show their first frame; the Search button's is the one redrawn.
        m_button = None;
        // The caller resets both buttons while a wizard runs, so only the returned Search picture
        // is redrawn here.
        return Search;
    }
    if (anyResults) {
        m_button = Undelete;
        m_baseImage = kUndeleteBaseImage;
        // Undelete now pulses, so the Search button goes back to its first frame.
        return Search;
    }
    m_button = Search;
    m_baseImage = kSearchBaseImage;
    return Undelete;
}

std::optional<int> CToolbarPulse::Tick(bool mouseOverButton)
{
    if (m_button == None)
        return std::nullopt;
    if (!m_falling) {
        if (m_step < kLastStep) {
            ++m_step;
        } else {
            // At the top the count turns straight to 8, so 9 shows once: 8, 9, 8.
            m_step = kLastStep - 1;
            m_falling = true;
        }
    } else {
        if (m_step > 0) {
            --m_step;
        } else {
            // At the bottom it turns straight to 1: 1, 0, 1.
            m_step = 1;
            m_falling = false;
        }
    }
    // The step has already moved, so the pulse keeps its timing under the mouse.
    if (mouseOverButton)
        return std::nullopt;
    return m_baseImage + m_step;
}
