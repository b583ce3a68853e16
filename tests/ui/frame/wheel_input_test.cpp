// The wheel rewrite under reduced motion: which events are split, into
// what, and what passes untouched.
#include "ui/frame/wheel_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ui/toolkit/headless.h"

namespace vakro::ui::frame {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Both event builders below set this modifier, so a split step that lost its modifiers would fail
// the comparison.
constexpr Modifiers kShift{.shift = true};

MouseWheel wheel(WheelUnit unit, Vec2 delta, WheelPhase phase = WheelPhase::Moving) {
  return {unit, delta, phase, kShift};
}
MouseWheel points(Vec2 delta) {
  return {WheelUnit::Point, delta, WheelPhase::Moving, kShift};
}

// One wheel event and what the rewrite should leave in its place. An empty `expected` cannot mean
// that the event vanishes: the test reads it as the incoming event kept as it was.
struct Case {
  std::string name;
  MouseWheel incoming;
  // The screen handed in with the raw input. It decides how long a page is; without it the
  // context's own screen does.
  std::optional<Rect> raw_screen;
  std::vector<MouseWheel> expected;  // empty: passes unchanged
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class WheelRewrite : public ::testing::TestWithParam<Case> {};

// The wheel event is placed between a key press and a pointer move, so each case also checks that
// the neighbours survive and that the steps take the event's exact place in the order.
TEST_P(WheelRewrite, SplitsMovingWheelEventsIntoSmallPointSteps) {
  const Case& c = GetParam();
  auto context = GuiContext::create();
  HeadlessDriver driver(context, {1000, 760});
  driver.run([](Ui&) {});  // the context's screen is now 760 high
  state::LauncherApp app;
  app.motion_reduced = true;
  const KeyEvent key{keys::kDown, true, false, {}};
  const PointerMoved moved{{5, 5}};
  RawInput input{{key, c.incoming, moved}, c.raw_screen};
  rewrite_wheel_input(app, *context, input);

  std::vector<InputEvent> expected{key};
  if (c.expected.empty()) {
    expected.emplace_back(c.incoming);
  } else {
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
  }
  expected.emplace_back(moved);
  // Has to stop the test on a mismatch, as the loop indexes both lists by the same `i`.
  ASSERT_EQ(input.events.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto* got = std::get_if<MouseWheel>(&input.events[i]);
    const auto* want = std::get_if<MouseWheel>(&expected[i]);
    // `want` is null for the key and the pointer move, which are compared whole; a NaN wheel event
    // is checked for its unit and for still being NaN.
    if (want == nullptr || std::isnan(want->delta.y)) {
      // NaN never equals itself: compare what it carries besides.
      if (want != nullptr) {
        ASSERT_NE(got, nullptr);
        EXPECT_TRUE(std::isnan(got->delta.y));
        EXPECT_EQ(got->unit, want->unit);
      } else {
        EXPECT_EQ(input.events[i], expected[i]) << i;
      }
      continue;
    }
    ASSERT_NE(got, nullptr) << i;
    EXPECT_EQ(got->unit, want->unit) << i;
    EXPECT_EQ(got->phase, want->phase) << i;
    EXPECT_EQ(got->modifiers, want->modifiers) << i;
    EXPECT_FLOAT_EQ(got->delta.x, want->delta.x) << i;
    EXPECT_FLOAT_EQ(got->delta.y, want->delta.y) << i;
  }
}

std::vector<MouseWheel> repeat(std::size_t count, MouseWheel step) {
  return std::vector<MouseWheel>(count, step);
}

// A step is at most 4 points long. Three lines give 30 steps of 4, so 120 points or 40 a line; a
// page of 600 gives 150 steps and one of 760 gives 190. For {3, -7} the larger axis alone would
// need only two steps, yet three are expected, each with a third of both axes. 4 * 4096 points
// still split into 4096 steps; 4 points more would need 4097, and the event passes whole. Case
// names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, WheelRewrite,
    ::testing::Values(
        Case{"LinesTimesTheStylesLineSpeed", wheel(WheelUnit::Line, {0, -3}), std::nullopt,
             repeat(30, points({0, -4}))},
        Case{"ASmallPointEventStaysOne", points({0, -2.5f}), std::nullopt, {points({0, -2.5f})}},
        Case{"BothAxesShareTheSteps", points({3, -7}), std::nullopt, repeat(3, points({1, -7.0f / 3}))},
        Case{"APageIsTheRawInputsScreenHeight", wheel(WheelUnit::Page, {0, 1}), Rect{{0, 0}, {800, 600}},
             repeat(150, points({0, 4}))},
        Case{"APageWithoutOneIsTheContextsScreenHeight", wheel(WheelUnit::Page, {0, 1}), std::nullopt,
             repeat(190, points({0, 4}))},
        Case{"NoMovementPassesWithItsUnit", wheel(WheelUnit::Line, {0, 0}), std::nullopt, {}},
        Case{"NotANumberPasses", wheel(WheelUnit::Point, {0, kNaN}), std::nullopt, {}},
        Case{"MoreThan4096StepsPass", points({0, 4 * 4096 + 4}), std::nullopt, {}},
        Case{"ExactlyTheLargestSplits", points({0, 4 * 4096}), std::nullopt, repeat(4096, points({0, 4}))},
        Case{"TheStartPhasePasses", wheel(WheelUnit::Line, {0, -3}, WheelPhase::Start), std::nullopt, {}},
        Case{"TheEndPhasePasses", wheel(WheelUnit::Line, {0, -3}, WheelPhase::End), std::nullopt, {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Uses a line event and a page event, both of which would be split if motion were reduced.
TEST(WheelRewriteOff, NothingChangesWithoutReducedMotion) {
  auto context = GuiContext::create();
  state::LauncherApp app;
  app.motion_reduced = false;
  RawInput input{{wheel(WheelUnit::Line, {0, -3}), wheel(WheelUnit::Page, {0, 1})}, std::nullopt};
  const std::vector<InputEvent> before = input.events;
  rewrite_wheel_input(app, *context, input);
  EXPECT_EQ(input.events, before);
}

}  // namespace
}  // namespace vakro::ui::frame
