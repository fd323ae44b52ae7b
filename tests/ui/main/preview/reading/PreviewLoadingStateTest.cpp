// When a preview read shows its progress dialog, and the percentage it shows.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "ui/main/preview/reading/PreviewLoadingState.h"

namespace {

using Phase = CPreviewLoadingState::Phase;
using std::chrono::milliseconds;

// The four calls a step can make on the state under test.
enum class Op { Start, Tick, End, Stop };

// One call on the state and the checks after it. Only Start and Tick read at, only Tick and Stop
// read returns, and phase is checked after every step.
struct Step
{
    Op op;
    int at;       // milliseconds, for Start and Tick
    bool returns; // Tick: the dialog is to be shown now; Stop: a read was stopped
    Phase phase;  // after the step
};

// The cases place the threshold at 500 ms after the first Start of a wait. A tick at 499 keeps
// Loading, and a start at 1000 turns Slow at 1500. A second Start does not reset the clock: it
// starts at 0, starts again at 400 and is Slow at 500. Stop returns true only the first time and
// only while a read is under way.
TEST(PreviewLoadingState, ShowsTheDialogOnlyForAReadThatLasts)
{
    const struct
    {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"a short read never shows it",
         {{Op::Start, 0, false, Phase::Loading},
          {Op::Tick, 100, false, Phase::Loading},
          {Op::Tick, 499, false, Phase::Loading},
          {Op::End, 0, false, Phase::Idle},
          {Op::Tick, 900, false, Phase::Idle}}},
        {"a slow read shows it once and ends",
         {{Op::Start, 1000, false, Phase::Loading},
          {Op::Tick, 1500, true, Phase::Slow},
          {Op::Tick, 1600, false, Phase::Slow},
          {Op::End, 0, false, Phase::Idle}}},
        {"a replacing read is one wait: the clock runs from the first start",
         {{Op::Start, 0, false, Phase::Loading},
          {Op::Tick, 300, false, Phase::Loading},
          {Op::Start, 400, false, Phase::Loading},
          {Op::Tick, 500, true, Phase::Slow},
          {Op::Start, 600, false, Phase::Slow}}},
        {"a stopped read stays stopped until the next one starts its own clock",
         {{Op::Start, 0, false, Phase::Loading},
          {Op::Tick, 700, true, Phase::Slow},
          {Op::Stop, 0, true, Phase::Stopped},
          {Op::Stop, 0, false, Phase::Stopped},
          {Op::End, 0, false, Phase::Stopped},
          {Op::Tick, 2000, false, Phase::Stopped},
          {Op::Start, 3000, false, Phase::Loading},
          {Op::Tick, 3400, false, Phase::Loading},
          {Op::Tick, 3500, true, Phase::Slow}}},
        {"nothing to stop when idle", {{Op::Stop, 0, false, Phase::Idle}, {Op::End, 0, false, Phase::Idle}}},
    };
    // Each case runs on a fresh state, and the two traces name the case and the step index in any
    // failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPreviewLoadingState state;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& step = c.steps[i];
            switch (step.op) {
            case Op::Start:
                state.Start(milliseconds(step.at));
                break;
            case Op::Tick:
                // The return value is checked for Tick steps only; Start and End return nothing
                // that is checked.
                EXPECT_EQ(state.Tick(milliseconds(step.at)), step.returns);
                break;
            case Op::End:
                state.End();
                break;
            case Op::Stop:
                EXPECT_EQ(state.Stop(), step.returns);
                break;
            }
            EXPECT_EQ(state.GetPhase(), step.phase);
            // IsLoading must be true exactly in the Loading and Slow phases, so the Stopped phase
            // counts as not loading even before End is called.
            EXPECT_EQ(state.IsLoading(), step.phase == Phase::Loading || step.phase == Phase::Slow);
        }
    }
}

// The cases show how Percent rounds and clamps. A total of 0 gives 0 whatever is done. Results
// round down, so 1 of 3 gives 33 and 999 of 1000 gives 99. A done above total gives 100.
TEST(PreviewLoadingState, PercentIsWholeAndReachesAHundredOnlyAtTheEnd)
{
    // The largest uint64_t checks that Percent does not overflow: kMost - 1 of kMost must still
    // give 99, and kMost of kMost must give 100.
    constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();
    const struct
    {
        uint64_t done, total;
        int percent;
    } cases[] = {
        {0, 0, 0},
        {5, 0, 0},
        {0, 100, 0},
        {1, 3, 33},
        {50, 100, 50},
        {999, 1000, 99},
        {1000, 1000, 100},
        {2000, 1000, 100},
        {0x1FFFFFF, 0x2000000, 99},
        {kMost - 1, kMost, 99},
        {kMost, kMost, 100},
    };
    // The failure message prints both operands, since the percent alone does not show which case
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(CPreviewLoadingState::Percent(c.done, c.total), c.percent) << c.done << " of " << c.total;
}

} // namespace
