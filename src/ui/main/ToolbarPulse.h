#pragma once

#include <optional>

// The toolbar's pulsing button: while no wizard runs, the Search button pulses as long as no run
// holds results and the Undelete button once one does. Frames 0-9 are the Search button's, 10-19
// the Undelete button's; a tick steps 1, 2, ..., 9, 8, ..., 0, 1, ...
class CToolbarPulse
{
public:
    enum Button { None = -1, Search = 0, Undelete = 1 };
    static constexpr int kSearchBaseImage = 0;
    static constexpr int kUndeleteBaseImage = 10;

    // Chooses the pulsing button (None while a wizard runs) and restarts the steps. Returns the
    // button whose picture goes back to its first frame, None when there is none to reset.
    Button Update(bool wizardRunning, bool anyResults);
    // One tick: the frame to show, or nothing (no pulse, or the mouse rests on the button - the step
    // advances all the same).
    std::optional<int> Tick(bool mouseOverButton);

    Button PulseButton() const { return m_button; }
    int Step() const { return m_step; }
    int BaseImage() const { return m_baseImage; }

private:
    Button m_button = None;
    bool m_falling = false;
    int m_step = 0;
    int m_baseImage = kSearchBaseImage;
};

// The dots after "Loading file data" and "Please wait": 1, 2, 3, 4, 5, none, 1, ...
class CStatusDots
{
public:
    void Reset() { m_dots = 0; }
    int Tick()
    {
        m_dots = m_dots < kMostDots ? m_dots + 1 : 0;
        return m_dots;
    }
    int Count() const { return m_dots; }

private:
    static constexpr int kMostDots = 5;
    int m_dots = 0;
};
