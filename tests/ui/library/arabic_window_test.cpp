// Arabic in the whole window under Xvfb: the removal dialog over the card
// grid and the footer below it. Each text's first letter is the rightmost
// glyph the painter received, and the screen agrees: the text's rightmost
// ink lies on that glyph.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/ink.h"
#include "support/painted_text.h"
#include "support/state_fakes.h"
#include "support/xvfb_display.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/frame/footer.h"
#include "ui/frame/frame.h"
#include "ui/toolkit/font_definitions.h"
#include "window_probe.h"

namespace vakro::ui::library {
namespace {

using state::testing::current_view;
using state::testing::StateFixture;
using namespace window_testing;

// The colour most of the rectangle shows: what the text is drawn on.
Rgb ground(const Screenshot& shot, const Rect& rect) {
  std::map<Rgb, int> seen;
  for (int y = static_cast<int>(rect.min.y); y < static_cast<int>(rect.max.y); ++y) {
    for (int x = static_cast<int>(rect.min.x); x < static_cast<int>(rect.max.x); ++x)
      ++seen[pixel(shot, x, y)];
  }
  Rgb most{};
  int count = -1;
  for (const auto& [colour, n] : seen) {
    if (n > count) {
      most = colour;
      count = n;
    }
  }
  return most;
}

// The rightmost column in the rectangle with a pixel far from its ground.
std::optional<int> rightmost_ink(const Screenshot& shot, const Rect& rect) {
  const Rgb under = ground(shot, rect);
  for (int x = static_cast<int>(rect.max.x) - 1; x >= static_cast<int>(rect.min.x); --x) {
    for (int y = static_cast<int>(rect.min.y); y < static_cast<int>(rect.max.y); ++y) {
      const Rgb p = pixel(shot, x, y);
      if (std::abs(p[0] - under[0]) + std::abs(p[1] - under[1]) + std::abs(p[2] - under[2]) > 90) return x;
    }
  }
  return std::nullopt;
}

struct Placed {
  char32_t character = 0;
  Rect glyph;
};
// The rightmost glyph the painter placed in the rectangle.
std::optional<Placed> rightmost_glyph(const std::vector<PaintedText>& painted, const Rect& area) {
  std::optional<Placed> found;
  for (const PaintedText& text : painted) {
    for (std::size_t i = 0; i < text.glyphs.size(); ++i) {
      const Rect& glyph = text.glyphs[i];
      if (area.contains(glyph.center()) && (!found || glyph.max.x > found->glyph.max.x))
        found = Placed{text.characters[i], glyph};
    }
  }
  return found;
}

class ArabicWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.running()) GTEST_SKIP() << display_.reason();
  }
  const test_support::XvfbDisplay& display_ = test_support::program_display();
};

TEST_F(ArabicWindow, TheRemovalDialogAndTheFooterReadFromTheRight) {
  StateFixture state(dark_settings("ar"));
  state.app.settings.last_check = state.host->now - 600;
  state.app.open_dialog = state::dialogs::Uninstall{state.app.apps.front().id()};
  std::optional<Screenshot> shot;
  std::vector<WidgetRecord> records;
  std::vector<PaintedText> painted;
  bool asked = false;
  const auto ran = run_passes([&](int pass, Ui& root) {
    GuiContext& context = root.context();
    if (pass == 0) {
      install_fonts(context, nullptr);  // as the window's creator does
      context.record_painted_text(true);
      glfwSetCursorPos(glfwGetCurrentContext(), 8, 8);
      context.push_input(PointerMoved{{8, 8}});
    }
    frame::draw_frame(state.app, root, state.shell);
    if (pass >= 5 && !asked && !context.fonts_pending()) {
      context.request_screenshot();
      asked = true;
    }
    shot = context.take_screenshot();
    if (shot) {
      // The records of the pass before the one just shown, which drew the same.
      records = context.accessibility();
      painted = context.pass_record().painted_text();
      return false;
    }
    context.request_repaint();
    return pass < 5000;
  });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  ASSERT_TRUE(shot.has_value());
  keep_for_eyes(*shot, "arabic-removal-dialog");
  text::set_language(*text::language_by_code("ar"));

  const std::string photo = state.app.apps.front().product->display_name;
  struct Case {
    std::string text;
    WidgetType type;
  };
  const Case cases[] = {
      {"\u0625\u0632\u0627\u0644\u0629 \u062A\u062B\u0628\u064A\u062A " + photo + "\u061F",
       WidgetType::Label},
      {"\u0625\u0632\u0627\u0644\u0629 \u0627\u0644\u062A\u062B\u0628\u064A\u062A", WidgetType::Button},
      {frame::footer_status_text(current_view(), state.app), WidgetType::Label},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<Rect> rect;
    for (const WidgetRecord& r : records) {
      if (r.label == c.text && r.type == c.type) rect = r.rect;
    }
    ASSERT_TRUE(rect) << "not drawn";
    const std::optional<Placed> right = rightmost_glyph(painted, *rect);
    // Inside the widget's edges, which a button's fill or focus ring may mark.
    const std::optional<int> ink = rightmost_ink(*shot, rect->shrink(2));
    ASSERT_TRUE(right && ink);
    EXPECT_EQ(right->character, test_support::first_letter_form(c.text));
    EXPECT_GE(*ink, right->glyph.min.x - 1);
    EXPECT_LE(*ink, right->glyph.max.x + 1);
  }
}

// ---- Arabic as tall and as dark as the Latin beside it ----

struct Capture {
  Screenshot shot;
  std::vector<WidgetRecord> records;
  std::vector<PaintedText> painted;
};

const FontId kFooterFont{11.0f, FontFamily::named("mono")};
constexpr std::string_view kProbe = "ensure";
const Rect kProbeArea{{596, 6}, {700, 40}};
constexpr Vec2 kLaptopScreen{1280, 800};

// The window as the state draws it, with `kProbe` in the footer's font over
// the title bar: the footer's own Latin is upper case, without an x-height.
std::optional<Capture> capture(state::LauncherApp& app, state::testing::FakeShell& shell) {
  std::optional<Capture> taken;
  bool asked = false;
  const auto ran = run_passes(
      [&](int pass, Ui& root) {
        GuiContext& context = root.context();
        if (pass == 0) {
          install_fonts(context, nullptr);
          context.record_painted_text(true);
          rest_pointer_in_corner(context);
        }
        frame::draw_frame(app, root, shell);
        const TextBlock probe = layout_text(context, kProbe, TextFormat::of(kFooterFont));
        root.painter().text(kProbeArea.min + Vec2{4, 8}, probe, context.style().visuals.text_colour());
        if (pass >= 5 && !asked && !context.fonts_pending()) {
          context.request_screenshot();
          asked = true;
        }
        if (std::optional<Screenshot> shot = context.take_screenshot()) {
          taken = Capture{std::move(*shot), context.accessibility(), context.pass_record().painted_text()};
          return false;
        }
        context.request_repaint();
        return pass < 5000;
      },
      true, kLaptopScreen);
  EXPECT_TRUE(ran.has_value()) << ran.error();
  return taken;
}

int distance(const Rgb& a, const Rgb& b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// One word on the screen: its glyphs, those `pick` keeps, its ground and
// the colour its strokes take.
struct Word {
  Rect area = Rect::nothing();
  std::vector<Rect> letters;
  float baseline = 0;
  Rgb ground{};
  Rgb ink{};
};

std::optional<Word> find_word(const Capture& capture, const Rect& widget, bool (*pick)(char32_t),
                              std::optional<FontId> font = std::nullopt) {
  Word word;
  for (const PaintedText& text : capture.painted) {
    if (font && text.font != *font) continue;
    for (std::size_t i = 0; i < text.glyphs.size(); ++i) {
      if (!widget.contains(text.glyphs[i].center())) continue;
      word.area = word.area.unite(text.glyphs[i]);
      if (!pick(text.characters[i])) continue;
      word.letters.push_back(text.glyphs[i]);
      word.baseline = text.baselines[i];
    }
  }
  if (word.letters.empty()) return std::nullopt;
  word.area = word.area.expand(1);
  word.ground = ground(capture.shot, widget.shrink(2));
  word.ink = word.ground;
  for (int y = static_cast<int>(word.area.min.y); y < static_cast<int>(word.area.max.y); ++y) {
    for (int x = static_cast<int>(word.area.min.x); x < static_cast<int>(word.area.max.x); ++x) {
      const Rgb p = pixel(capture.shot, x, y);
      if (distance(p, word.ground) > distance(word.ink, word.ground)) word.ink = p;
    }
  }
  return word;
}

struct Measured {
  int body = 0;
  float darkness = 0;
};

// The word's ink as a share of `ink` over its ground, per pixel.
Measured measure(const Capture& capture, const Word& word, const Rgb& ink) {
  const int left = static_cast<int>(word.area.min.x);
  const int top = static_cast<int>(word.area.min.y);
  test_support::InkImage image(static_cast<int>(word.area.max.x) - left,
                               static_cast<int>(word.area.max.y) - top);
  double span = 0;
  for (int c = 0; c < 3; ++c) span += double(ink[c] - word.ground[c]) * (ink[c] - word.ground[c]);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgb p = pixel(capture.shot, left + x, top + y);
      double along = 0;
      for (int c = 0; c < 3; ++c) along += double(p[c] - word.ground[c]) * (ink[c] - word.ground[c]);
      image.lay(x, y, static_cast<float>(std::clamp(along / span, 0.0, 1.0)));
    }
  }
  std::vector<test_support::Columns> letters;
  for (const Rect& glyph : word.letters)
    letters.push_back(
        {static_cast<int>(std::floor(glyph.min.x)) - left, static_cast<int>(std::ceil(glyph.max.x)) - left});
  const int baseline = static_cast<int>(std::round(word.baseline)) - top;
  return {test_support::body_height(image, baseline, letters), test_support::mean_darkness(image)};
}

// The sidebar's title, the Install button, the removal dialog's button and
// the footer, in both themes, on a laptop's screen: the Arabic stands as
// tall as the Latin of the same family and size, its alef as tall as the
// Latin capitals (the title's "A" of "Apps", the footer's "I" of
// "INSTALLING"), and its ink is within a quarter as dark. Sized so that its
// final bowls stood on the x-height, the alef stood 20 px against the
// title's 12 px "A" and 11 px against the footer's 6 px "I".
TEST_F(ArabicWindow, ArabicStandsAsTallAndReadsAsDarkAsTheLatinBesideIt) {
  for (const settings::ThemeChoice theme : {settings::ThemeChoice::Dark, settings::ThemeChoice::Light}) {
    SCOPED_TRACE(theme == settings::ThemeChoice::Dark ? "dark" : "light");
    std::map<std::string, std::map<bool, Capture>> shots;  // by scene, then Arabic
    for (const bool arabic : {false, true}) {
      for (const std::string scene : {"grid", "dialog"}) {
        settings::Settings chosen = dark_settings(arabic ? "ar" : "en");
        chosen.theme = theme;
        StateFixture state(chosen);
        state.shell.reduce_motion = true;
        state.app.settings.last_check = state.host->now - 600;
        state::AppRow& offered = state.app.apps.front();
        offered.installed_reported = true;
        offered.offer(state::testing::release_of("2.0.0"), state::testing::kTestMachine);
        offered.requirement_verdict = state::RequirementVerdict{{}, false};
        if (scene == "dialog") state.app.open_dialog = state::dialogs::Uninstall{offered.id()};
        std::optional<Capture> taken = capture(state.app, state.shell);
        ASSERT_TRUE(taken.has_value());
        ASSERT_EQ(taken->shot.width, kLaptopScreen.x);
        ASSERT_EQ(taken->shot.height, kLaptopScreen.y);
        keep_for_eyes(taken->shot, "arabic-ink-" + scene + (arabic ? "-ar" : "-en") +
                                       (theme == settings::ThemeChoice::Dark ? "-dark" : "-light"));
        shots[scene][arabic] = std::move(*taken);
      }
    }
    // How tall the alef may stand against the Latin capitals: a pixel of
    // rounding is a larger share of the footer's small letters.
    struct Heights {
      float low = 0;
      float high = 0;
    };
    constexpr Heights kTitleAndButtons{0.85f, 1.18f};
    constexpr Heights kFooter{0.75f, 1.34f};
    struct Case {
      std::string scene;
      std::string english;  // how the labels begin
      std::string arabic;
      WidgetType type;
      bool upper_case = false;      // the Latin has no x-height: the probe stands in for darkness
      std::optional<Heights> alef;  // against the Latin's capitals, where the Arabic has an alef
    };
    const Case cases[] = {
        {"grid", "Apps", "\u0627\u0644\u062A\u0637\u0628\u064A\u0642\u0627\u062A", WidgetType::Label, false,
         kTitleAndButtons},
        {"grid", "Install", "\u062A\u062B\u0628\u064A\u062A", WidgetType::Button, false, std::nullopt},
        {"dialog", "Uninstall", "\u0625\u0632\u0627\u0644\u0629 \u0627\u0644\u062A\u062B\u0628\u064A\u062A",
         WidgetType::Button, false, kTitleAndButtons},
        {"grid", "Last check ", "\u0622\u062E\u0631 \u062A\u062D\u0642\u0642 ", WidgetType::Label, true,
         std::nullopt},
        {"grid", "Installing for ", "\u0627\u0644\u062A\u062B\u0628\u064A\u062A \u0644\u0640",
         WidgetType::Label, true, kFooter},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.arabic);
      const Capture& latin_shot = shots[c.scene][false];
      const Capture& arabic_shot = shots[c.scene][true];
      std::optional<Rect> arabic_rect;
      for (const WidgetRecord& r : arabic_shot.records) {
        if (r.type == c.type && r.label.starts_with(c.arabic)) arabic_rect = r.rect;
      }
      ASSERT_TRUE(arabic_rect) << "not drawn";
      const std::optional<Word> arabic = find_word(arabic_shot, *arabic_rect, [](char32_t) { return true; });
      ASSERT_TRUE(arabic);
      std::optional<Rect> latin_rect;
      for (const WidgetRecord& r : latin_shot.records) {
        if (r.type == c.type && r.label.starts_with(c.english)) latin_rect = r.rect;
      }
      ASSERT_TRUE(latin_rect) << c.english << " not drawn";
      // The Latin's stems take the text's whole colour; the Arabic's may not.
      const std::optional<Word> latin_colour =
          find_word(latin_shot, *latin_rect,
                    c.upper_case ? test_support::capital_letter : test_support::x_height_letter);
      ASSERT_TRUE(latin_colour);
      const std::optional<Word> latin =
          c.upper_case ? find_word(latin_shot, kProbeArea, test_support::x_height_letter, kFooterFont)
                       : latin_colour;
      ASSERT_TRUE(latin) << "no probe";
      const Rgb ink = latin_colour->ink;
      const Measured x = measure(latin_shot, *latin, latin->ink);
      const Measured word = measure(arabic_shot, *arabic, ink);
      SCOPED_TRACE(::testing::Message() << "darkness " << x.darkness << " and " << word.darkness);
      ASSERT_GT(x.darkness, 0);
      EXPECT_NEAR(word.darkness / x.darkness, 1.0f, 0.25f);
      if (!c.alef) continue;
      const std::optional<Word> capitals = find_word(latin_shot, *latin_rect, test_support::capital_letter);
      const std::optional<Word> alefs =
          find_word(arabic_shot, *arabic_rect, test_support::arabic_alef_letter);
      ASSERT_TRUE(capitals && alefs);
      const int capital = measure(latin_shot, *capitals, ink).body;
      const int alef = measure(arabic_shot, *alefs, ink).body;
      ASSERT_GT(capital, 0);
      EXPECT_GE(alef, c.alef->low * capital) << "alef " << alef << " px, capital " << capital << " px";
      EXPECT_LE(alef, c.alef->high * capital) << "alef " << alef << " px, capital " << capital << " px";
    }
  }
}

}  // namespace
}  // namespace vakro::ui::library
