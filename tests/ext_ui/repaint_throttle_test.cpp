// When the tree repaints a row: a new look at once after a quiet while, a busy row at most once
// per interval, an unchanged look never.
#include "repaint_throttle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tirm_ui::RepaintThrottle;
using Action = RepaintThrottle::Action;
constexpr uint64_t kInterval = RepaintThrottle::kMinIntervalMs;

const int kRowA = 0, kRowB = 0;
const void* const A = &kRowA;
const void* const B = &kRowB;

// The model changes row A's look every millisecond for two seconds, and the tree paints what
// the throttle asks for at once and the due rows when its timer comes: 8 paints, not 2,000.
TEST(RepaintThrottle, ARowChangingEveryMillisecondIsPaintedOncePerInterval) {
    RepaintThrottle throttle;
    int paints = 0;
    int64_t timerAt = -1;
    for (uint64_t now = 0; now < 2000; ++now) {
        if (timerAt >= 0 && static_cast<int64_t>(now) >= timerAt) {
            for (const void* row : throttle.TakeDue(now)) {
                EXPECT_EQ(row, A);
                throttle.OnPainted(A, "due " + std::to_string(now));
                ++paints;
            }
            timerAt = -1;
        }
        const std::string look = "look " + std::to_string(now);
        switch (throttle.OnChange(A, look, now)) {
            case Action::Now:
                throttle.OnPainted(A, look);
                ++paints;
                break;
            case Action::Later:
                ASSERT_EQ(timerAt, -1) << "one wait per row";
                timerAt = static_cast<int64_t>(now) + throttle.NextDueInMs(now);
                break;
            case Action::None:
                break;
        }
    }
    EXPECT_EQ(paints, static_cast<int>(2000 / kInterval));
}

struct Step {
    const void* row;
    const char* look;
    uint64_t now;
    Action expected;
};

class RepaintDecisions : public ::testing::TestWithParam<std::vector<Step>> {};

// Each step is a change; a Now is painted right away.
TEST_P(RepaintDecisions, FollowTheLookAndTheInterval) {
    RepaintThrottle throttle;
    for (const Step& step : GetParam()) {
        EXPECT_EQ(throttle.OnChange(step.row, step.look, step.now), step.expected)
            << step.look << " " << step.now;
        if (step.expected == Action::Now) throttle.OnPainted(step.row, step.look);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sequences, RepaintDecisions, ::testing::Values(
    // The same look as painted: nothing, however late.
    std::vector<Step>{{A, "x", 0, Action::Now}, {A, "x", 10, Action::None}, {A, "x", 5000, Action::None}},
    // A new look after a quiet interval: at once.
    std::vector<Step>{{A, "x", 0, Action::Now}, {A, "y", kInterval, Action::Now}},
    // Within the interval: later, once; further changes wait with it.
    std::vector<Step>{{A, "x", 0, Action::Now}, {A, "y", 1, Action::Later}, {A, "z", 2, Action::None}},
    // Rows are apart: B is not held back by A.
    std::vector<Step>{{A, "x", 0, Action::Now}, {A, "y", 1, Action::Later}, {B, "x", 1, Action::Now}}));

// The toolkit's own paints tell what a row shows, but leave its turn alone.
TEST(RepaintThrottle, APaintOfTheToolkitIsNoRepaintOfItsOwn) {
    RepaintThrottle throttle;
    throttle.OnPainted(A, "x");  // the window was shown
    EXPECT_EQ(throttle.OnChange(A, "x", 0), Action::None);
    EXPECT_EQ(throttle.OnChange(A, "y", 0), Action::Now);
}
// clang-format on

TEST(RepaintThrottle, TheDueRowsAreThoseWhoseIntervalIsOver) {
    RepaintThrottle throttle;
    ASSERT_EQ(throttle.OnChange(A, "a", 0), Action::Now);
    ASSERT_EQ(throttle.OnChange(B, "b", 100), Action::Now);
    EXPECT_EQ(throttle.NextDueInMs(100), -1);
    EXPECT_EQ(throttle.OnChange(A, "a2", 101), Action::Later);
    EXPECT_EQ(throttle.OnChange(B, "b2", 101), Action::Later);
    EXPECT_EQ(throttle.NextDueInMs(101), static_cast<int64_t>(kInterval - 101));
    EXPECT_TRUE(throttle.TakeDue(kInterval - 1).empty());
    EXPECT_EQ(throttle.TakeDue(kInterval), std::vector<const void*>{A});
    EXPECT_EQ(throttle.NextDueInMs(kInterval), 100);
    throttle.Forget(B);  // its item is gone
    EXPECT_EQ(throttle.NextDueInMs(kInterval), -1);
}

}  // namespace
