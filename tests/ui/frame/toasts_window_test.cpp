// Toasts in the main window under Xvfb: each as high as its wrapped text,
// the column standing on the bottom margin and never past the title bar,
// the oldest going first, and readable over a dialog and a card's menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/language.h"
#include "text/translate.h"
#include "ui/context/gui_frame_context.h"
#include "ui/frame/title_bar.h"
#include "ui/toolkit/theme.h"
#include "window_script.h"

namespace vakro::ui::frame {
namespace {

using namespace window_script;
using state::testing::StateFixture;

// 190 characters, the last word "Cancel.".
constexpr std::string_view kLong =
    "Vakro Photo needs administrator approval to finish installing. A prompt from Windows should have "
    "appeared on the screen by now; so approve it there to go on with an install, or press Cancel.";
static_assert(kLong.size() == 190);

// Pushes `count` toasts of `text`, each told apart by its number.
Step pushed(std::string name, int count, std::string_view text) {
  return {std::move(name),
          [count, text](GuiContext& c, state::LauncherApp& app) {
            move_pointer(c, {8, 8});
            GuiFrameContext frame_context(c);
            for (int i = 0; i < count; ++i)
              state::push_toast(app, frame_context, std::to_string(i + 1) + ". " + std::string(text), false);
          },
          {}};
}

// The toasts' labels in the last pass, oldest first.
std::vector<WidgetRecord> toast_labels(const Shot& shot, std::string_view text) {
  std::vector<WidgetRecord> found;
  for (const WidgetRecord& record : shot.widgets) {
    if (record.type == WidgetType::Label && record.label.ends_with(text)) found.push_back(record);
  }
  return found;
}

// The toast column's right edge and the last toast's bottom: 20 px and
// 46 px in from the window's bottom right corner.
constexpr float kColumnRight = 20;
constexpr float kColumnBottom = 46;

class ToastsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.running()) GTEST_SKIP() << display_.reason();
  }
  const test_support::XvfbDisplay& display_ = test_support::program_display();
};

TEST_F(ToastsWindow, ALongToastShowsItsLastWordInsideItsFrame) {
  for (const auto theme : {settings::ThemeChoice::Light, settings::ThemeChoice::Dark}) {
    settings::Settings chosen = settings::default_settings();
    chosen.theme = theme;
    StateFixture state(chosen);
    const ThemePalette& palette = theme == settings::ThemeChoice::Dark ? kDarkPalette : kLightPalette;
    const auto shots = run_script(state.app, state.shell, {pushed("one", 1, kLong)});
    ASSERT_TRUE(shots.has_value()) << shots.error();
    const Shot& shot = shots->back();
    keep_for_eyes(shot, std::string("toast-") + (palette.dark ? "dark" : "light"));
    const std::vector<WidgetRecord> labels = toast_labels(shot, kLong);
    ASSERT_EQ(labels.size(), 1u);
    const Rect text = labels.front().rect;
    const float bottom = static_cast<float>(shot.image.height) - kColumnBottom;
    // The frame ends 10 px below the text, on the bottom margin.
    EXPECT_NEAR(text.max.y + 10, bottom, 1.0f);
    EXPECT_GT(text.height(), 40) << "the text did not wrap";
    // The last line, with the last word, painted inside the frame.
    const Rgb fill{palette.background.r, palette.background.g, palette.background.b};
    int inked = 0;
    for (int y = static_cast<int>(text.max.y) - 16; y < static_cast<int>(text.max.y); ++y) {
      for (int x = static_cast<int>(text.min.x); x < static_cast<int>(text.min.x) + 120; ++x) {
        inked += ink(pixel(shot.image, x, y), fill) > 200;
      }
    }
    EXPECT_GT(inked, 40) << "no text in the toast's last line";
  }
}

// In Arabic, too, the toast's square is its leftmost ink, beside its first
// line, in the error accent; the text lies to its right.
TEST_F(ToastsWindow, AnArabicToastHasItsSquareAsItsLeftmostInk) {
  for (const Theme& theme : kThemes) {
    SCOPED_TRACE(theme.name);
    settings::Settings chosen = settings::default_settings();
    chosen.theme = theme.choice;
    chosen.language = "ar";
    StateFixture state(chosen);
    // Pushed once the first pass has made Arabic the interface language.
    const auto shots = run_script(
        state.app, state.shell,
        {{"main", {}, {}},
         {"toast",
          [](GuiContext& c, state::LauncherApp& app) {
            move_pointer(c, {8, 8});
            GuiFrameContext frame_context(c);
            state::push_toast(
                app, frame_context,
                unopened_link_text({"https://127.0.0.1:47480/ar/products/raded/", LinkFailure::NoOpener}),
                true);
          },
          [](const GuiContext& c, const state::LauncherApp&) {
            return std::ranges::any_of(c.accessibility(),
                                       [](const WidgetRecord& r) { return r.type == WidgetType::Alert; });
          }}});
    ASSERT_TRUE(shots.has_value()) << shots.error();
    const Shot& shot = shots->back();
    keep_for_eyes(shot, std::string("toast-arabic-") + theme.name);
    std::optional<WidgetRecord> alert;
    for (const WidgetRecord& r : shot.widgets) {
      if (r.type == WidgetType::Alert) alert = r;
    }
    ASSERT_TRUE(alert.has_value());
    // Inside the frame's margins: 14 px at the sides, 10 px above and below.
    const int left = static_cast<int>(alert->rect.min.x) + 14;
    const int right = static_cast<int>(alert->rect.max.x) - 14;
    const int top = static_cast<int>(alert->rect.min.y) + 10;
    const int bottom = static_cast<int>(alert->rect.max.y) - 10;
    const Rgb fill = rgb(theme.palette.background);
    // The first inked column from the left, and from the right.
    const auto inked_at = [&](int x) -> std::optional<int> {
      for (int y = top; y < bottom; ++y) {
        if (ink(pixel(shot.image, x, y), fill) > 60) return y;
      }
      return std::nullopt;
    };
    std::optional<std::pair<int, int>> leftmost;
    for (int x = left; x < right && !leftmost; ++x) {
      if (const auto y = inked_at(x)) leftmost = {x, *y};
    }
    std::optional<std::pair<int, int>> rightmost;
    for (int x = right - 1; x >= left && !rightmost; --x) {
      if (const auto y = inked_at(x)) rightmost = {x, *y};
    }
    ASSERT_TRUE(leftmost.has_value()) << "nothing drawn in the toast";
    EXPECT_LE(leftmost->first, left + 1) << "the leftmost ink is not at the left edge";
    EXPECT_LT(ink(pixel(shot.image, leftmost->first + 1, leftmost->second + 1), rgb(theme.palette.danger)),
              30)
        << "the leftmost ink is not the square";
    EXPECT_LT(leftmost->second, (top + bottom) / 2) << "the square is not beside the first line";
    EXPECT_GT(rightmost->first, leftmost->first + 100) << "no text right of the square";
    EXPECT_GT(ink(pixel(shot.image, rightmost->first, rightmost->second), rgb(theme.palette.danger)), 30)
        << "the square is also the rightmost ink";
  }
}

TEST_F(ToastsWindow, FiveToastsLeaveTheNewestThatFitBelowTheTitleBar) {
  struct Case {
    const char* name;
    std::array<int, 2> window;
    std::string text;
    std::size_t left;
  };
  const std::string longer = std::string(kLong) + " " + std::string(kLong);
  const Case cases[] = {
      {"short", {1120, 760}, "Vakro Photo was installed.", 4},
      {"long", {1120, 760}, std::string(kLong), 4},
      {"long in a small window", {720, 500}, longer, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StateFixture state;
    const auto shots = run_script(state.app, state.shell, {pushed("five", 5, c.text)}, c.window);
    ASSERT_TRUE(shots.has_value()) << shots.error();
    const Shot& shot = shots->back();
    keep_for_eyes(shot, std::string("toasts-") + c.name);
    ASSERT_EQ(state.app.toasts.size(), c.left);
    // The newest stay, in order.
    for (std::size_t i = 0; i < c.left; ++i) {
      EXPECT_TRUE(state.app.toasts[i].text.starts_with(std::to_string(5 - c.left + i + 1) + ". "));
    }
    const std::vector<WidgetRecord> labels = toast_labels(shot, c.text);
    ASSERT_EQ(labels.size(), c.left);
    const float width = static_cast<float>(shot.image.width);
    const float height = static_cast<float>(shot.image.height);
    // Each text inside its frame's margins, the frames inside the window.
    for (const WidgetRecord& label : labels) {
      EXPECT_GE(label.rect.min.y - 10, kHeaderHeight) << label.label;
      EXPECT_LE(label.rect.max.y + 10, height - kColumnBottom + 0.5f) << label.label;
      EXPECT_LE(label.rect.max.x, width - kColumnRight) << label.label;
      EXPECT_GE(label.rect.min.x, width - kColumnRight - 380) << label.label;
    }
    // Stacked upward: each newer one below the one before, none overlapping.
    for (std::size_t i = 1; i < labels.size(); ++i) {
      EXPECT_GT(labels[i].rect.min.y, labels[i - 1].rect.max.y + 20);
    }
  }
}

TEST_F(ToastsWindow, AToastStaysReadableOverADialogAndACardsMenu) {
  struct Case {
    const char* name;
    Step opener;
    std::array<int, 2> window;
  };
  const std::string more(text::tr("More actions"));
  const Case cases[] = {
      {"dialog",
       {"dialog",
        [](GuiContext&, state::LauncherApp& app) { app.open_dialog = state::dialogs::Settings{}; },
        {}},
       {1120, 760}},
      // The right card's menu, in a window so short that it spreads over the toasts' corner.
      {"menu",
       {"menu",
        [more](GuiContext& c, state::LauncherApp&) {
          int seen = 0;
          for (const WidgetRecord& record : c.accessibility()) {
            if (record.label == more && ++seen == 2) click(c, record.rect.center());
          }
        },
        [](const GuiContext& c, const state::LauncherApp&) {
          return find_widget(c, text::tr("Hide App")).has_value();
        }},
       {1120, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StateFixture state;
    const ThemePalette& palette = kDarkPalette;
    const auto shots =
        run_script(state.app, state.shell, {{"main", {}, {}}, c.opener, pushed("toast", 1, kLong)}, c.window);
    ASSERT_TRUE(shots.has_value()) << shots.error();
    const Shot& shot = shots->back();
    keep_for_eyes(shot, std::string("toast-over-") + c.name);
    ASSERT_EQ(toast_labels(shot, kLong).size(), 1u);
    // The toast's own fill in its margin, neither dimmed nor covered.
    const int x = shot.image.width - static_cast<int>(kColumnRight) - 6;
    for (const int y : {shot.image.height - static_cast<int>(kColumnBottom) - 4,
                        shot.image.height - static_cast<int>(kColumnBottom) - 40}) {
      EXPECT_EQ(pixel(shot.image, x, y),
                (Rgb{palette.background.r, palette.background.g, palette.background.b}))
          << "at " << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace vakro::ui::frame
