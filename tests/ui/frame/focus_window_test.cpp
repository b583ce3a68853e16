// The keyboard focus ring of the main window under Xvfb, in both themes:
// Tab through every control shows a ring on all four sides that stands out
// from the control's own fill; the primary buttons keep none.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "text/translate.h"
#include "ui/toolkit/theme.h"
#include "window_script.h"

namespace vakro::ui::frame {
namespace {

using namespace window_script;
using state::testing::StateFixture;

// What a focus ring needs against the fill it lies on.
constexpr double kRingContrast = 3.0;

// The colour most of `pixels` have.
Rgb most_common(const std::vector<Rgb>& pixels) {
  std::map<Rgb, int> counts;
  for (const Rgb& p : pixels) ++counts[p];
  Rgb best{};
  int most = 0;
  for (const auto& [colour, count] : counts) {
    if (count > most) {
      best = colour;
      most = count;
    }
  }
  return best;
}

struct RingProbe {
  std::array<std::optional<Rgb>, 4> sides;  // top, bottom, left, right: their one colour, if they have one
  Rgb fill;                                 // what lies just inside the ring
};

// The two pixel rows or columns inside each side of `rect` (its corners
// left out), and the band inside them.
RingProbe probe_ring(const Screenshot& shot, const Rect& rect) {
  const int x0 = static_cast<int>(std::ceil(rect.min.x - 1e-3f));
  const int y0 = static_cast<int>(std::ceil(rect.min.y - 1e-3f));
  const int x1 = static_cast<int>(std::floor(rect.max.x + 1e-3f)) - 1;
  const int y1 = static_cast<int>(std::floor(rect.max.y + 1e-3f)) - 1;
  RingProbe probe;
  std::vector<Rgb> inside;
  const auto side = [&](bool horizontal, int at, int inward) -> std::optional<Rgb> {
    std::vector<Rgb> ring;
    const int from = (horizontal ? x0 : y0) + 4;
    const int to = (horizontal ? x1 : y1) - 4;
    for (int along = from; along <= to; ++along) {
      for (const int depth : {0, 1}) {
        const int across = at + inward * depth;
        ring.push_back(horizontal ? pixel(shot, along, across) : pixel(shot, across, along));
      }
      const int band = at + inward * 3;
      inside.push_back(horizontal ? pixel(shot, along, band) : pixel(shot, band, along));
    }
    if (ring.empty()) return std::nullopt;
    const Rgb colour = most_common(ring);
    for (const Rgb& p : ring) {
      if (ink(p, colour) > 12) return std::nullopt;
    }
    return colour;
  };
  probe.sides = {side(true, y0, 1), side(true, y1, -1), side(false, x0, 1), side(false, x1, -1)};
  probe.fill = most_common(inside);
  return probe;
}

class FocusWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.running()) GTEST_SKIP() << display_.reason();
  }
  const test_support::XvfbDisplay& display_ = test_support::program_display();
};

TEST_F(FocusWindow, TabShowsARingOnFourSidesThatStandsOutFromEachControlsFill) {
  for (const Theme& theme : kThemes) {
    SCOPED_TRACE(theme.name);
    settings::Settings chosen = settings::default_settings();
    chosen.theme = theme.choice;
    StateFixture state(chosen);
    state.shell.reduce_motion = true;
    // The first app is offered: its card holds an "Install" primary button.
    state::AppRow& offered = state.app.apps.front();
    offered.installed_reported = true;
    offered.offer(state::testing::release_of("2.0.0"), state::testing::kTestMachine);
    offered.requirement_verdict = state::RequirementVerdict{{}, false};

    constexpr int kStops = 90;
    std::vector<Step> steps{{"rest",
                             [](GuiContext& c, state::LauncherApp&) {
                               move_pointer(c, {8, 8});
                             },
                             {}}};
    for (int i = 0; i < kStops; ++i) {
      // Ready once the focused control stands still: scrolled into view.
      auto last = std::make_shared<std::optional<Rect>>();
      steps.push_back({"tab-" + std::to_string(i),
                       [](GuiContext& c, state::LauncherApp&) { press_key(c, keys::kTab); },
                       [last](const GuiContext& c, const state::LauncherApp&) {
                         std::optional<Rect> now;
                         for (const WidgetRecord& record : c.accessibility()) {
                           if (record.focused) now = record.rect;
                         }
                         const bool still = now && *last == now;
                         *last = now;
                         return still;
                       }});
    }
    const auto shots = run_script(state.app, state.shell, steps);
    ASSERT_TRUE(shots.has_value()) << shots.error();

    std::set<std::uint64_t> seen;
    int rings = 0;
    for (const Shot& shot : *shots) {
      std::optional<WidgetRecord> focused;
      for (const WidgetRecord& record : shot.widgets) {
        if (record.focused) focused = record;
      }
      if (!focused) continue;
      if (!seen.insert(focused->id.value).second) break;  // round again
      SCOPED_TRACE(focused->label);
      const RingProbe probe = probe_ring(shot.image, focused->rect);
      if (focused->label == text::tr("Install")) {
        // The primary buttons keep no outline of their own.
        EXPECT_TRUE(probe.sides[0] && probe.sides[0] == probe.sides[2] &&
                    *probe.sides[0] == rgb(theme.palette.primary_fill))
            << "a ring on the primary button";
        continue;
      }
      keep_for_eyes(shot, std::string("focus-") + theme.name);
      const char* names[] = {"top", "bottom", "left", "right"};
      for (std::size_t s = 0; s < 4; ++s) {
        ASSERT_TRUE(probe.sides[s]) << "no ring along the " << names[s] << " side";
        EXPECT_EQ(*probe.sides[s], *probe.sides[0]) << names[s];
      }
      const Rgb ring = *probe.sides[0];
      EXPECT_GE(contrast(ring, probe.fill), kRingContrast)
          << "ring " << ring[0] << "," << ring[1] << "," << ring[2] << " on " << probe.fill[0] << ","
          << probe.fill[1] << "," << probe.fill[2];
      ++rings;
    }
    EXPECT_GE(rings, 20) << "Tab reached too few controls";
  }
}

}  // namespace
}  // namespace vakro::ui::frame
