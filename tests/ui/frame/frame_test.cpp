// The frame's composition, headless: the first frame's pause for fonts,
// the panels' places, the shortcuts, the toasts, the repaint cadence, the
// modals' memory and the language, theme and motion kept in step.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/details_record.h"
#include "support/painted_text.h"
#include "support/state_fakes.h"
#include "text/format.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/frame/frame.h"
#include "ui/frame/frame_probe.h"
#include "ui/frame/pane_driver.h"
#include "ui/frame/tray_notice.h"
#include "ui/state/update_review_record.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/headless.h"

namespace vakro::ui::frame {
namespace {

using state::testing::StateFixture;
using ui::testing::has_clip;
using ui::testing::painted_bounds;
using ui::testing::painted_clips;
namespace requests = backend::requests;

constexpr Vec2 kScreen{1120, 760};

class TestShell final : public state::ShellHooks {
 public:
  state::WindowFrame own_window_frame() const override { return frame_style; }
  void show_notification(std::string_view, std::string_view) override {}
  bool system_reduce_motion() const override {
    ++motion_reads;
    return reduce_motion;
  }
  void request_quit() override {}

  state::WindowFrame frame_style = state::WindowFrame::Own;
  bool reduce_motion = false;
  mutable int motion_reads = 0;
};

PointerButtonEvent button(Vec2 at, bool pressed) {
  PointerButtonEvent event;
  event.position = at;
  event.pressed = pressed;
  return event;
}

KeyEvent ctrl_key(int code) {
  return {code, true, false, Modifiers{.ctrl = true}};
}

// One window: the state on a fake backend, a headless context, the shell.
class Window {
 public:
  explicit Window(const std::function<void(settings::Settings&)>& edit = {})
      : state_(settings_with(edit)), context_(GuiContext::create()), driver_(context_, kScreen) {
    // As the shell does: the first atlas holds the interface's texts.
    expect_interface(*context_, state::interface_language(state_.app.settings), {});
    install_fonts(*context_, nullptr);
    context_->set_repaint_callback([this](std::chrono::nanoseconds delay) { repaints.push_back(delay); });
  }

  state::LauncherApp& app() { return state_.app; }
  state::testing::FakeHost& host() { return *state_.host; }
  GuiContext& context() { return *context_; }

  // One frame; `after` runs in the same pass once the frame is drawn.
  const ImDrawData& frame(std::vector<InputEvent> events = {}, const std::function<void(Ui&)>& after = {}) {
    return driver_.run(
        [&](Ui& root) {
          draw_frame(app(), root, shell, find_cjk_font);
          if (after) after(root);
        },
        std::move(events));
  }
  // Past the first frame and the areas' unseen one.
  void settle() {
    for (int i = 0; i < 4; ++i) frame();
  }
  // Settled, and the cards' icons decoded: their decode thread asks for a
  // pass when each is done. The bound only keeps a broken decoder from
  // hanging the test.
  void settle_pictures() {
    settle();
    for (int i = 0; i < 4000 && context_->images().busy(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      frame();
    }
  }
  void click(Vec2 at) {
    frame({PointerMoved{at}});
    frame({button(at, true)});
    frame({button(at, false)});
  }
  std::optional<WidgetRecord> record(std::string_view label) const {
    for (const WidgetRecord& r : context_->accessibility()) {
      if (r.label == label) return r;
    }
    return std::nullopt;
  }
  bool asked_within(std::chrono::milliseconds delay) const {
    return std::any_of(repaints.begin(), repaints.end(),
                       [&](auto d) { return d > std::chrono::nanoseconds(0) && d <= delay; });
  }
  double time() const { return driver_.time(); }

  TestShell shell;
  GuiFrameContext::CjkFontFinder find_cjk_font = [](const text::Language&) {
    return std::optional<FontRecord>();
  };
  std::vector<std::chrono::nanoseconds> repaints;

 private:
  static settings::Settings settings_with(const std::function<void(settings::Settings&)>& edit) {
    settings::Settings settings = settings::default_settings();
    if (edit) edit(settings);
    return settings;
  }
  StateFixture state_;
  std::shared_ptr<GuiContext> context_;
  HeadlessDriver driver_;
};

// The side panel's clip: at one edge, from below the top panels to the bottom.
std::optional<Rect> pane_clip(const ImDrawData& data, bool left) {
  for (const Rect& clip : painted_clips(data)) {
    const bool at_edge =
        left ? clip.min.x == 0 && clip.max.x < kScreen.x : clip.max.x == kScreen.x && clip.min.x > 0;
    const bool full_height =
        clip.max.y == kScreen.y && clip.min.y > kHeaderHeight && clip.min.y < kScreen.y - 34;
    if (at_edge && full_height) return clip;
  }
  return std::nullopt;
}

// Every part of the frame shown at once, each menu opened and the notice
// over it, in both designs and both directions: no size may be built late,
// and no glyph the fonts have (an Arabic text, a symbol) drawn as "?",
// even one that came after the first atlas.
TEST(Frame, EveryFontItDrawsWithIsDeclaredUpFront) {
  for (const bool release_feed : {false, true}) {
    for (const std::string language : {"en", "ar"}) {
      SCOPED_TRACE(language + (release_feed ? " release feed" : " signed channel"));
      if (release_feed) testing::install_release_feed_record();  // the built-in record until then
      Window window([&](settings::Settings& s) { s.language = language; });
      state::LauncherApp& app = window.app();
      app.allow_unsigned = true;
      app.launcher_update = state::testing::release_of("9.0.0");
      app.self_update_failure = backend::events::SelfUpdateFailed{"Failed / فشل", "9.0.0", std::nullopt, -1};
      app.announcements = {{std::nullopt, "a", "Title", "Body", "https://example.com/"},
                           {std::nullopt, "b", "عنوان", "نص", std::nullopt}};
      app.toasts = {{"Saved", window.time() + 60, false}, {"Failed", window.time() + 60, true}};
      window.settle();
      for (const char* menu : {"File", "View", "Tools", "Help"}) {
        const auto title = window.record(text::tr(menu));
        if (!title) continue;  // the full title bar has no menu bar
        window.click(title->rect.center());
        window.frame();
        window.frame({KeyEvent{keys::kEscape, true, false, {}}});
      }
      for (int i = 0; i < 3; ++i)
        window.frame({}, [](Ui& root) { (void)show_tray_notice(root, state::testing::current_view()); });
      std::string late;
      for (const FontId& id : window.context().font_store().late_fonts()) {
        late += std::to_string(id.size) + " " + id.family.name + "; ";
      }
      EXPECT_TRUE(window.context().font_store().late_fonts().empty()) << late;
      std::string glyphs;
      for (const char32_t c : window.context().font_store().absent_glyphs())
        glyphs += fmt::format("U+{:04X} ", std::uint32_t{c});
      EXPECT_TRUE(window.context().font_store().absent_glyphs().empty()) << glyphs;
    }
  }
}

TEST(Frame, TheFirstFrameDrawsNothingAndTheSecondLaysOutThePanels) {
  Window window;
  const ImDrawData& first = window.frame();
  EXPECT_TRUE(painted_clips(first).empty());
  EXPECT_NE(std::find(window.repaints.begin(), window.repaints.end(), std::chrono::nanoseconds(0)),
            window.repaints.end());
  EXPECT_TRUE(window.app().fonts_ready);

  const ImDrawData& second = window.frame();
  EXPECT_TRUE(has_clip(second, Rect{{0, 0}, {kScreen.x, 48}}));
  const auto pane = pane_clip(second, true);
  ASSERT_TRUE(pane.has_value());
  EXPECT_EQ(pane->width(), 230);
  // Below the header, the menu bar and the toolbar, at least 20 px each.
  EXPECT_GE(pane->min.y, 48 + 20 + 20);
  EXPECT_TRUE(has_clip(second, Rect{{230, kScreen.y - 34}, kScreen}));
  EXPECT_EQ(window.app().settings.vakro.navigation_width, 230);
  EXPECT_TRUE(window.context().dark_mode());
}

TEST(Frame, InArabicThePaneIsAtTheRightEdgeAndTheFooterLeftOfIt) {
  Window window([](settings::Settings& s) { s.language = "ar"; });
  window.settle();
  const ImDrawData& data = window.frame();
  const auto pane = pane_clip(data, false);
  ASSERT_TRUE(pane.has_value());
  EXPECT_EQ(pane->min.x, kScreen.x - 230);
  EXPECT_TRUE(has_clip(data, Rect{{0, kScreen.y - 34}, {kScreen.x - 230, kScreen.y}}));
  EXPECT_FALSE(pane_clip(data, true).has_value());
}

TEST(Frame, TheStoredPaneWidthIsHeldWithinItsRangeAndStoredBack) {
  struct Case {
    std::uint16_t stored;
    float shown;
  };
  for (const Case c : {Case{100, 180}, Case{500, 360}, Case{230, 230}, Case{0, 180}}) {
    SCOPED_TRACE(c.stored);
    Window window([&](settings::Settings& s) { s.vakro.navigation_width = c.stored; });
    window.frame();
    const auto pane = pane_clip(window.frame(), true);
    ASSERT_TRUE(pane.has_value());
    EXPECT_EQ(pane->width(), c.shown);
    EXPECT_EQ(window.app().settings.vakro.navigation_width, c.shown);
  }
}

TEST(Frame, CtrlRSendsOneManualCheckAndNoLaterWidgetSeesThePress) {
  Window window;
  window.settle();
  window.host().transcript.clear();
  bool seen_later = true;
  window.frame({ctrl_key(keys::kR)},
               [&](Ui& root) { seen_later = root.context().key_pressed(keys::kR, Modifiers{.ctrl = true}); });
  const auto checks = window.host().sent<requests::CheckUpdates>();
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_TRUE(checks[0].manual);
  EXPECT_EQ(window.host().sent<requests::RefreshProfile>().size(), 1u);
  EXPECT_FALSE(seen_later);
  // A held Ctrl+R repeats its key, unseen and without another check; a
  // plain R is no shortcut.
  seen_later = true;
  window.frame({KeyEvent{keys::kR, true, true, Modifiers{.ctrl = true}}},
               [&](Ui& root) { seen_later = root.context().key_pressed(keys::kR, Modifiers{.ctrl = true}); });
  EXPECT_FALSE(seen_later);
  window.frame({KeyEvent{keys::kR, true, false, {}}});
  EXPECT_EQ(window.host().sent<requests::CheckUpdates>().size(), 1u);
}

TEST(Frame, CtrlFShowsAHiddenPaneInThatFrame) {
  Window window([](settings::Settings& s) { s.vakro.navigation_visible = false; });
  window.settle();
  EXPECT_FALSE(pane_clip(window.frame(), true).has_value());
  bool seen_later = true;
  const ImDrawData& data = window.frame({ctrl_key(keys::kF)}, [&](Ui& root) {
    seen_later = root.context().key_pressed(keys::kF, Modifiers{.ctrl = true});
  });
  EXPECT_TRUE(pane_clip(data, true).has_value());
  EXPECT_FALSE(seen_later);
  EXPECT_TRUE(window.app().settings.vakro.navigation_visible);
  EXPECT_TRUE(pane_clip(window.frame(), true).has_value());
}

TEST(Frame, TheUnsignedChannelStripIsTheSecondPanelFromTheTop) {
  Window window;
  window.app().allow_unsigned = true;
  window.settle();
  const auto strip = painted_bounds(window.frame(), Colour{0x96, 0, 0, 0xff});
  ASSERT_TRUE(strip.has_value());
  // Right below the header, full width, at least 20 px and grown with its text.
  EXPECT_EQ(strip->min, (Vec2{0, 48}));
  EXPECT_EQ(strip->max.x, kScreen.x);
  EXPECT_GE(strip->height(), 20);
  // The pane starts below the strip, the menu bar and the toolbar.
  const auto pane = pane_clip(window.frame(), true);
  ASSERT_TRUE(pane.has_value());
  EXPECT_GE(pane->min.y, strip->max.y + 40);
}

TEST(Frame, AClickedToastGoesAloneAndTheOtherIsDrawnInThatFrame) {
  Window window;
  window.settle();
  const double until = window.time() + 60;
  window.app().toasts = {{"First toast", until, false}, {"Second toast", until, true}};
  window.frame();
  window.frame();
  const auto first = window.record("First toast");
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(window.record("Second toast").has_value());
  // Anchored 20 px from the right and 46 px from the bottom, 380 px wide.
  const auto second = window.record("Second toast");
  EXPECT_LT(second->rect.max.y, kScreen.y - 46);
  EXPECT_GT(first->rect.min.x, kScreen.x - 20 - 380);
  window.click(first->rect.center());
  ASSERT_EQ(window.app().toasts.size(), 1u);
  EXPECT_EQ(window.app().toasts[0].text, "Second toast");
  EXPECT_TRUE(window.record("Second toast").has_value());
}

// The enlarged picture covers the whole window, the toasts too: a click
// where a toast lies closes the lightbox and leaves the toast.
TEST(Frame, TheLightboxLiesOverTheToasts) {
  static const catalog::Brand record = vakro::testing::details_record();
  vakro::testing::install_details_record(record);
  Window window;
  window.settle();
  window.app().selected_app = vakro::testing::first_product_id();
  window.settle();
  window.app().lightbox_open = true;
  window.app().toasts = {{"Saved", window.time() + 60, false}};
  window.settle();
  std::optional<WidgetRecord> toast;
  for (const WidgetRecord& r : window.context().accessibility())
    if (r.type == WidgetType::Alert && r.label == "Saved") toast = r;
  ASSERT_TRUE(toast.has_value());
  ASSERT_TRUE(window.app().lightbox_open);
  // The draw list that first paints `colour` inside `area`.
  const auto list_painting = [](const ImDrawData& data, Colour colour, const Rect& area) {
    for (int l = 0; l < data.CmdListsCount; ++l) {
      for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer) {
        if (v.col == colour_to_imgui(colour) && area.contains(Vec2{v.pos.x, v.pos.y})) return l;
      }
    }
    return -1;
  };
  const ImDrawData& drawn = window.frame();
  const int square = list_painting(drawn, frame_palette(window.context()).teal, toast->rect);
  const int backdrop = list_painting(drawn, Colour::black_alpha(232), {{-1, -1}, kScreen + Vec2{1, 1}});
  ASSERT_GE(square, 0);
  EXPECT_GT(backdrop, square);
  window.click(toast->rect.center());
  EXPECT_FALSE(window.app().lightbox_open);
  EXPECT_EQ(window.app().toasts.size(), 1u);
  EXPECT_TRUE(window.app().selected_app.has_value());
}

TEST(Frame, ToastsThatDoNotFitGoOldestFirstAndTheNewestAlwaysStays) {
  struct Case {
    const char* name;
    std::vector<float> heights;  // oldest first
    float room;
    std::size_t dropped;
  };
  const Case cases[] = {
      {"all fit", {54, 54, 54, 54}, 300, 0},
      {"exactly, with the gaps", {54, 54, 54, 54}, 4 * 54 + 3 * 6, 0},
      {"one gap short", {54, 54, 54, 54}, 4 * 54 + 3 * 6 - 1, 1},
      {"the oldest go even when a smaller one would fit", {54, 54, 200, 54}, 300, 2},
      {"the newest alone is too tall", {54, 500}, 300, 1},
      {"none", {}, 300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toasts_to_drop(c.heights, 6, c.room), c.dropped);
  }
}

// Assistive technology, and the stories, learn of each toast as a whole.
TEST(Frame, EachToastIsAnAlertAroundItsText) {
  Window window;
  window.settle();
  const double until = window.time() + 60;
  window.app().toasts = {{"First toast", until, false}, {"Second toast", until, true}};
  window.frame();
  window.frame();
  std::vector<WidgetRecord> alerts;
  for (const WidgetRecord& r : window.context().accessibility()) {
    if (r.type == WidgetType::Alert) alerts.push_back(r);
  }
  ASSERT_EQ(alerts.size(), 2u);
  for (std::size_t i = 0; i < alerts.size(); ++i) {
    const std::string text = window.app().toasts[i].text;
    EXPECT_EQ(alerts[i].label, text);
    const std::optional<WidgetRecord> label = window.record(text);
    ASSERT_TRUE(label.has_value()) << text;
    EXPECT_EQ(label->type, WidgetType::Label) << text;
    EXPECT_TRUE(alerts[i].rect.contains(label->rect.center())) << text;
  }
}

// A toast's row runs left to right in every language: its square is its
// leftmost ink, beside the first line, and every line of the text lies to
// its right. An Arabic text still reads from the right, its letters joined:
// its first line's rightmost glyph is its first letter in its initial form.
TEST(Frame, AToastsSquareIsItsLeftmostInkInEveryLanguage) {
  for (const std::string_view language : {"en", "ar"}) {
    SCOPED_TRACE(language);
    Window window([&](settings::Settings& s) { s.language = std::string(language); });
    window.context().record_painted_text(true);
    window.settle();
    const std::string text =
        unopened_link_text({"https://127.0.0.1:47480/ar/products/raded/", LinkFailure::NoOpener});
    window.app().toasts = {{text, window.time() + 60, true}};
    window.frame();
    const ImDrawData& data = window.frame();
    std::optional<WidgetRecord> alert;
    for (const WidgetRecord& r : window.context().accessibility()) {
      if (r.type == WidgetType::Alert) alert = r;
    }
    ASSERT_TRUE(alert.has_value());
    const auto square = painted_bounds(data, frame_palette(window.context()).danger, alert->rect);
    ASSERT_TRUE(square.has_value());
    EXPECT_FLOAT_EQ(square->width(), 6);
    // At the frame's 14 px inner margin.
    EXPECT_NEAR(square->min.x, alert->rect.min.x + 14, 1.0f);

    const std::optional<WidgetRecord> label = window.record(text);
    ASSERT_TRUE(label.has_value());
    EXPECT_TRUE(alert->rect.contains(label->rect.center()));

    // The text's glyphs top down, in lines: the centres of one line's glyphs
    // (dots and marks among them) follow each other closely, and the next
    // line's start some 10 px lower.
    struct Glyph {
      Rect rect;
      char32_t character;
    };
    std::vector<Glyph> glyphs;
    for (const PaintedText& painted : window.context().pass_record().painted_text()) {
      for (std::size_t i = 0; i < painted.glyphs.size(); ++i) {
        if (label->rect.contains(painted.glyphs[i].center()))
          glyphs.push_back({painted.glyphs[i], painted.characters[i]});
      }
    }
    std::ranges::sort(glyphs, {}, [](const Glyph& glyph) { return glyph.rect.center().y; });
    constexpr float kBetweenLines = 8;
    std::vector<std::vector<Glyph>> lines;
    for (const Glyph& glyph : glyphs) {
      if (lines.empty() || glyph.rect.center().y - lines.back().back().rect.center().y > kBetweenLines)
        lines.emplace_back();
      lines.back().push_back(glyph);
    }
    ASSERT_GE(lines.size(), 2u) << "the text did not wrap";
    const auto left_edge = [](const Glyph& glyph) { return glyph.rect.min.x; };
    EXPECT_GT(std::ranges::min_element(glyphs, {}, left_edge)->rect.min.x, square->max.x);
    // Beside the first line: within the height its glyphs span.
    float line_top = 1e9f;
    float line_bottom = -1e9f;
    for (const Glyph& glyph : lines.front()) {
      line_top = std::min(line_top, glyph.rect.min.y);
      line_bottom = std::max(line_bottom, glyph.rect.max.y);
    }
    EXPECT_GT(square->center().y, line_top);
    EXPECT_LT(square->center().y, line_bottom);

    // Where the first line starts reading.
    const std::vector<Glyph>& first = lines.front();
    const auto by_x = [](const Glyph& glyph) { return glyph.rect.center().x; };
    const Glyph& start = language == "ar" ? *std::ranges::max_element(first, {}, by_x)
                                          : *std::ranges::min_element(first, {}, by_x);
    EXPECT_EQ(start.character, test_support::first_letter_form(text));
  }
}

TEST(Frame, ToastsExpireByInputTimeAndKeepTheFrameRepaintingWhileShown) {
  Window window;
  window.settle();
  const double expires = window.time() + 0.05;
  window.app().toasts = {{"Saved", expires, false}};
  window.repaints.clear();
  window.frame();
  EXPECT_TRUE(window.asked_within(std::chrono::milliseconds(250)));
  while (window.time() < expires) window.frame();
  window.frame();
  EXPECT_TRUE(window.app().toasts.empty());
}

// A link that does not open shows an error toast naming it and why: one
// refused at once, and one the host tells of later from its opener's
// thread, which asks for a frame; in the interface language.
TEST(Frame, ALinkThatDoesNotOpenShowsWhyInAnErrorToast) {
  Window window;
  window.settle();
  EXPECT_FALSE(window.context().open_url("file:///etc/passwd"));
  window.frame();
  ASSERT_EQ(window.app().toasts.size(), 1u);
  EXPECT_EQ(window.app().toasts[0].text,
            "Couldn't open file:///etc/passwd: only web addresses (http and https) open in the browser.");
  EXPECT_TRUE(window.app().toasts[0].is_error);

  window.app().settings.language = "de";
  window.frame();
  window.repaints.clear();
  std::thread([reports = window.context().requests().link_reports()] {
    reports->report({"https://vakro.example/photo", LinkFailure::NoBrowser});
  }).join();
  EXPECT_FALSE(window.repaints.empty());
  window.frame();
  ASSERT_EQ(window.app().toasts.size(), 2u);
  EXPECT_EQ(window.app().toasts[1].text,
            "https://vakro.example/photo konnte nicht geöffnet werden: Es wurde kein Webbrowser gefunden.");
  EXPECT_TRUE(window.app().toasts[1].is_error);
  window.frame();
  EXPECT_EQ(window.app().toasts.size(), 2u);
}

// Each way a link can fail reads differently, and names the address.
TEST(Frame, EveryLinkFailureHasItsOwnText) {
  std::set<std::string> texts;
  for (const LinkFailure failure : {LinkFailure::Refused, LinkFailure::NoOpener, LinkFailure::OpenerBroken,
                                    LinkFailure::NoBrowser, LinkFailure::Failed}) {
    const std::string text = unopened_link_text({"https://vakro.example/", failure});
    EXPECT_TRUE(text.contains("https://vakro.example/")) << text;
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), 5u);
}

TEST(Frame, OnlyRunningWorkAsksForATimedRepaint) {
  Window window;
  window.settle_pictures();
  ASSERT_FALSE(window.context().images().busy());
  window.repaints.clear();
  window.frame();
  EXPECT_TRUE(window.repaints.empty());

  window.app().check_running = true;
  window.frame();
  EXPECT_TRUE(window.asked_within(std::chrono::milliseconds(50)));
  window.app().check_running = false;

  window.repaints.clear();
  ASSERT_FALSE(window.app().apps.empty());
  window.app().apps[0].job_phase = backend::InstallProgress{};
  window.frame();
  EXPECT_TRUE(window.asked_within(std::chrono::milliseconds(50)));
}

TEST(Frame, MotionFollowsTheSystemReadAtMostOnceASecond) {
  Window window;
  window.shell.reduce_motion = true;
  window.frame();
  window.frame();
  EXPECT_EQ(window.context().dark_style().animation_time, 0.0f);
  EXPECT_EQ(window.context().light_style().animation_time, 0.0f);
  EXPECT_TRUE(window.context().reduce_motion());
  const int reads = window.shell.motion_reads;
  window.shell.reduce_motion = false;
  for (int i = 0; i < 30; ++i) window.frame();  // half a second
  EXPECT_EQ(window.shell.motion_reads, reads);
  for (int i = 0; i < 40; ++i) window.frame();
  EXPECT_EQ(window.shell.motion_reads, reads + 1);
  EXPECT_EQ(window.context().dark_style().animation_time, Style::dark().animation_time);
  EXPECT_FALSE(window.context().reduce_motion());
}

TEST(Frame, TheThemeSettingIsAppliedWhenItChanges) {
  Window window([](settings::Settings& s) { s.theme = settings::ThemeChoice::Light; });
  window.settle();
  EXPECT_FALSE(window.context().dark_mode());
  EXPECT_EQ(&frame_palette(window.context()), &kLightPalette);
  window.app().settings.theme = settings::ThemeChoice::Dark;
  window.frame();
  EXPECT_TRUE(window.context().dark_mode());
}

TEST(Frame, AChineseOrJapaneseLanguageWithoutItsFontIsShownInEnglish) {
  Window window([](settings::Settings& s) { s.language = "ja"; });
  window.settle();
  EXPECT_EQ(text::current_language().code, "en");
  EXPECT_FALSE(painted_clips(window.frame()).empty());
}

TEST(Frame, ANewChineseOrJapaneseFontPausesOneFrameAndEnglishAgainDoesNot) {
  Window window;
  window.settle();
  window.find_cjk_font = [](const text::Language&) { return std::optional<FontRecord>(FontRecord{}); };
  window.app().settings.language = "ja";
  EXPECT_TRUE(painted_clips(window.frame()).empty());
  EXPECT_EQ(text::current_language().code, "ja");
  ASSERT_NE(window.app().cjk_font_language, nullptr);
  EXPECT_EQ(window.app().cjk_font_language->code, "ja");
  EXPECT_FALSE(painted_clips(window.frame()).empty());
  EXPECT_FALSE(painted_clips(window.frame()).empty());  // the same font is not installed again

  window.app().settings.language = "en";
  EXPECT_FALSE(painted_clips(window.frame()).empty());
  EXPECT_EQ(text::current_language().code, "en");
}

TEST(Frame, TheUpdateReviewClosesOnEscOrABackdropClick) {
  struct Case {
    const char* name;
    std::function<void(Window&)> act;
  };
  const std::vector<Case> cases{
      {"Esc",
       [](Window& w) {
         w.frame({KeyEvent{keys::kEscape, true, false, {}}});
       }},
      {"backdrop",
       [](Window& w) {
         // Left of the review's column, which is 620 px wide and centred.
         w.click({100, 400});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window window;
    window.settle();
    const Id key = Id::from(state::kUpdateReviewId);
    window.context().memory<state::UpdateReviewRecord>(key) = {{"app"}, true};
    window.frame();
    window.frame();
    ASSERT_NE(window.context().find_memory<state::UpdateReviewRecord>(key), nullptr);
    c.act(window);
    EXPECT_EQ(window.context().find_memory<state::UpdateReviewRecord>(key), nullptr);
  }
}

// The stroke round a modal: the outermost stroke colour in the draw list
// that paints the modal's backdrop.
std::optional<Rect> modal_stroke(const ImDrawData& data, Colour stroke) {
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    const bool backdrop = std::any_of(list.VtxBuffer.begin(), list.VtxBuffer.end(), [](const ImDrawVert& v) {
      return v.col == colour_to_imgui(Colour::black_alpha(100));
    });
    if (!backdrop) continue;
    std::optional<Rect> bounds;
    for (const ImDrawVert& v : list.VtxBuffer) {
      if (v.col != colour_to_imgui(stroke)) continue;
      const Rect point{{v.pos.x, v.pos.y}, {v.pos.x, v.pos.y}};
      bounds = bounds ? bounds->unite(point) : point;
    }
    return bounds;
  }
  return std::nullopt;
}

// The review and the add-repository page keep their headings as far from
// their frame's edge as the dialogs do.
TEST(Frame, TheReviewAndTheAddRepositoryPageHaveTheDialogsMarginInsideTheirFrame) {
  struct Case {
    const char* heading;
    std::function<void(GuiContext&)> open;
  };
  const Case cases[] = {
      {"Review updates",
       [](GuiContext& c) {
         c.memory<state::UpdateReviewRecord>(Id::from(state::kUpdateReviewId)) = {{"daduded"}, false};
       }},
      {"Add repository…",
       [](GuiContext& c) {
         c.memory<state::AddRepositoryState>(Id::from(state::kAddRepositoryId)).open = true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    Window window;
    window.settle();
    c.open(window.context());
    window.settle();
    const auto heading = window.record(text::tr(c.heading));
    ASSERT_TRUE(heading.has_value());
    const std::optional<Rect> stroke =
        modal_stroke(window.frame(), window.context().style().visuals.window_stroke.colour);
    ASSERT_TRUE(stroke.has_value());
    ASSERT_TRUE(stroke->contains(heading->rect.center()));
    // The stroke runs half a point inside the frame's edge.
    EXPECT_NEAR(heading->rect.min.y - stroke->min.y, 23.5f, 0.5f);
    EXPECT_NEAR(heading->rect.min.x - stroke->min.x, 23.5f, 0.5f);
  }
}

TEST(Frame, TheAddRepositoryPageIsKeptOnlyWhileOpen) {
  Window window;
  window.settle();
  const Id key = Id::from(state::kAddRepositoryId);
  window.frame();
  EXPECT_EQ(window.context().find_memory<state::AddRepositoryState>(key), nullptr);

  state::AddRepositoryState page;
  page.open = true;
  page.url = "https://repo.vakro.example/";
  window.context().memory<state::AddRepositoryState>(key) = page;
  window.frame({KeyEvent{keys::kEscape, true, false, {}}});
  const auto* kept = window.context().find_memory<state::AddRepositoryState>(key);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(*kept, page);
}

TEST(Frame, TheSelectedAppIsSeenAndAnUnknownSectionBecomesAll) {
  Window window;
  window.settle();
  window.app().selected_app = "vakro-notes";
  window.app().settings.vakro.selected_navigation = "category:Nothing here";
  window.frame();
  EXPECT_TRUE(window.app().settings.vakro.seen_apps.contains(text::qualified_app_key("vakro-notes")));
  EXPECT_EQ(window.app().settings.vakro.selected_navigation, "all");
}

}  // namespace
}  // namespace vakro::ui::frame
