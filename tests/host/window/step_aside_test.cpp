#include "window/step_aside.hpp"

#include <gtest/gtest.h>

namespace mewlin::window {
namespace {

using enum StepAsideAct;

struct Step {
    bool enabled;
    bool covered;
    bool visible;
    StepAsideAct act;
};

void run(StepAside& rule, std::initializer_list<Step> steps) {
    int i = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(rule.update(s.enabled, s.covered, s.visible), s.act) << "step " << i;
        ++i;
    }
}

TEST(StepAside, HidesWhileCoveredAndComesBack) {
    StepAside rule;
    run(rule, {{true, false, true, none},
               {true, true, true, hide},
               {true, true, false, none},  // a property change while still fullscreen
               {true, false, false, show},
               {true, false, true, none}});
}

TEST(StepAside, TurnedOffNeverHidesAndShowsAStageItHid) {
    StepAside off;
    run(off, {{false, true, true, none}, {false, false, true, none}});
    StepAside rule;
    run(rule, {{true, true, true, hide}, {false, true, false, show}, {false, true, true, none}});
    // Turned on again over the same fullscreen window: it steps aside again.
    EXPECT_EQ(rule.update(true, true, true), hide);
}

TEST(StepAside, AStageAlreadyHiddenStaysHidden) {
    StepAside rule;
    run(rule, {{true, true, false, none}, {true, false, false, none}});
}

TEST(StepAside, TheUsersChoiceMeanwhileWins) {
    // Shown from the tray while covered: not hidden again by the same window.
    StepAside shown;
    run(shown, {{true, true, true, hide}});
    shown.stage_changed_elsewhere();
    run(shown, {{true, true, true, none}, {true, false, true, none}});
    // Shown and hidden again from the tray: not shown when the window leaves fullscreen.
    StepAside hidden;
    run(hidden, {{true, true, true, hide}});
    hidden.stage_changed_elsewhere();
    run(hidden, {{true, true, false, none}, {true, false, false, none}});
}

}  // namespace
}  // namespace mewlin::window
