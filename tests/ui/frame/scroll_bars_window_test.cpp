// The scroll bars of the main window under Xvfb, in both themes: their
// handle shows at rest and stronger under the pointer, beside the content's
// borders rather than over them, on the library and on the long settings
// page.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/translate.h"
#include "window_script.h"

namespace vakro::ui::frame {
namespace {

using namespace window_script;
using state::testing::StateFixture;

class ScrollBarsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.running()) GTEST_SKIP() << display_.reason();
  }
  const test_support::XvfbDisplay& display_ = test_support::program_display();
};

// The left end of the first run of at least 8 pixels of `colour` on row
// `y` between `from` and `to`: a bar's handle, not a line.
std::optional<int> handle_at(const Screenshot& shot, int y, int from, int to, const Rgb& colour) {
  int run = 0;
  for (int x = from; x < to; ++x) {
    run = ink(pixel(shot, x, y), colour) <= 6 ? run + 1 : 0;
    if (run == 8) return x - 7;
  }
  return std::nullopt;
}

TEST_F(ScrollBarsWindow, TheHandleShowsAtRestStrongerUnderThePointerAndBesideTheCardsEdge) {
  for (const Theme& theme : kThemes) {
    SCOPED_TRACE(theme.name);
    settings::Settings chosen = settings::default_settings();
    chosen.theme = theme.choice;
    StateFixture state(chosen);
    state.shell.reduce_motion = true;
    const Rgb under = rgb(theme.palette.background);
    // The handle lies on its track, in the surface colour.
    const Rgb track = over(theme.palette.surface, under);
    const Rgb rest = over(theme.palette.border_strong, track);
    const Rgb lit = over(theme.palette.text_muted, track);
    // The library's bar stands inside the central panel's 20 px margin, its
    // handle at the top of the track; the settings page's at its right.
    const int y = 200;
    const auto shots = run_script(state.app, state.shell,
                                  {{"rest",
                                    [](GuiContext& c, state::LauncherApp&) {
                                      move_pointer(c, {8, 8});
                                    },
                                    {}},
                                   {"over the handle",
                                    [](GuiContext& c, state::LauncherApp&) {
                                      move_pointer(c, {c.screen_rect().max.x - 25, 200});
                                    },
                                    {}},
                                   {"settings",
                                    [](GuiContext& c, state::LauncherApp& app) {
                                      move_pointer(c, {8, 8});
                                      app.open_dialog = state::dialogs::Settings{};
                                    },
                                    [](const GuiContext& c, const state::LauncherApp&) {
                                      return find_widget(c, text::tr("Done")).has_value();
                                    }}});
    ASSERT_TRUE(shots.has_value()) << shots.error();
    for (const Shot& shot : *shots) keep_for_eyes(shot, std::string("bars-") + theme.name);
    const Screenshot& at_rest = (*shots)[0].image;
    const Screenshot& hovered = (*shots)[1].image;
    const Screenshot& settings_page = (*shots)[2].image;
    const int width = at_rest.width;

    const auto handle = handle_at(at_rest, y, width - 60, width - 20, rest);
    ASSERT_TRUE(handle) << "no handle at rest";
    EXPECT_GT(contrast(rest, under), 2.0);
    // The cards' right border just beside the bar, not under it.
    const Rgb border = over(theme.palette.border, under);
    bool border_beside = false;
    for (int x = *handle - 3; x < *handle; ++x)
      border_beside = border_beside || ink(pixel(at_rest, x, 300), border) <= 8;
    EXPECT_TRUE(border_beside) << "the cards' right border is hidden by the bar";

    EXPECT_TRUE(handle_at(hovered, y, width - 60, width - 20, lit)) << "no stronger handle under the pointer";
    EXPECT_GT(contrast(lit, under), contrast(rest, under));

    // The settings page, longer than its view, says so at rest.
    EXPECT_TRUE(handle_at(settings_page, 300, width / 2, width - 60, rest))
        << "no handle on the settings page";
  }
}

}  // namespace
}  // namespace vakro::ui::frame
