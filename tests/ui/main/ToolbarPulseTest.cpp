/*
 * Drives the toolbar pulse and the status dots by hand, one Tick per step. Update's first argument
 * set to true stops all pulsing; its second picks Undelete over Search. Each Tick advances the
 * shared step and returns the frame to draw, or nothing when the mouse is over the button or no
 * button pulses.
 */
#include "ui/main/ToolbarPulse.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ToolbarPulseTest, FramesRiseToNineFallToZeroAndRiseAgain)
{
    CToolbarPulse pulse;
    EXPECT_EQ(pulse.Update(false, false), CToolbarPulse::Undelete); // the other button is reset
    EXPECT_EQ(pulse.PulseButton(), CToolbarPulse::Search);
    std::vector<int> frames;
    for (int tick = 0; tick < 20; ++tick)
        frames.push_back(pulse.Tick(false).value_or(-1));
    // The step bounces between 0 and 9, so the cycle is 18 ticks long and the twentieth tick draws
    // 2 again.
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2}));
}

TEST(ToolbarPulseTest, TheUndeleteButtonPulsesOnceARunHoldsResults)
{
    CToolbarPulse pulse;
    EXPECT_EQ(pulse.Update(false, true), CToolbarPulse::Search);
    EXPECT_EQ(pulse.PulseButton(), CToolbarPulse::Undelete);
    // Undelete frames are the step plus 10, so its first tick draws 11.
    EXPECT_EQ(pulse.Tick(false), 11);
    EXPECT_EQ(pulse.Tick(false), 12);
}

TEST(ToolbarPulseTest, NothingIsDrawnUnderTheMouseButTheStepGoesOn)
{
    CToolbarPulse pulse;
    pulse.Update(false, false);
    EXPECT_EQ(pulse.Tick(true), std::nullopt);
    EXPECT_EQ(pulse.Tick(true), std::nullopt);
    // Ticks under the mouse draw nothing but still advance the step to 2, so the next visible tick
    // draws 3.
    EXPECT_EQ(pulse.Step(), 2);
    EXPECT_EQ(pulse.Tick(false), 3);
}

TEST(ToolbarPulseTest, NothingPulsesWhileAWizardRuns)
{
    CToolbarPulse pulse;
    pulse.Update(false, false);
    pulse.Tick(false);
    pulse.Update(true, true);
    EXPECT_EQ(pulse.PulseButton(), CToolbarPulse::None);
    EXPECT_EQ(pulse.Tick(false), std::nullopt);
    EXPECT_EQ(pulse.Step(), 0);
    // A new choice after the wizard starts again from the first step.
    pulse.Update(false, true);
    EXPECT_EQ(pulse.Tick(false), 11);
}

TEST(StatusDotsTest, DotsRunOneToFiveThenNone)
{
    CStatusDots dots;
    std::vector<int> counts;
    for (int tick = 0; tick < 8; ++tick)
        counts.push_back(dots.Tick());
    // The dots cycle through six values, 1 to 5 and then 0; Reset starts the cycle again at 1.
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4, 5, 0, 1, 2}));
    dots.Reset();
    EXPECT_EQ(dots.Tick(), 1);
}
