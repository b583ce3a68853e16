// Whole-window tests: a real window under Xvfb with Mesa's software OpenGL,
// probed by pixel.
#include "ui/toolkit/window_host.h"

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "support/scripted_app.h"
#include "support/temporary_folder.h"
#include "support/xvfb_display.h"
#include "ui/toolkit/fallback_fonts.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/text_layout.h"

namespace vakro::ui {
namespace {

using test_support::ScriptedApp;

class WindowHost : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.running()) GTEST_SKIP() << display_.reason();
  }
  std::expected<void, std::string> run(WindowOptions options, ScriptedApp::Pass pass,
                                       std::optional<std::filesystem::path> storage = std::nullopt,
                                       settings::PersistedState* seen = nullptr) {
    HostOptions host;
    host.storage_folder = std::move(storage);
    host.follow_desktop_theme = false;
    return run_window(options, host, [&](CreationContext& creation) {
      if (seen != nullptr && creation.storage != nullptr) *seen = *creation.storage;
      return std::make_unique<ScriptedApp>(pass, "{\"theme\":2}");
    });
  }
  static WindowOptions options(bool visible = true) {
    WindowOptions o;
    o.title = "Vakro Launcher";
    o.app_id = "example.vakro.test";
    o.visible = visible;
    return o;
  }
  test_support::XvfbDisplay display_;
};

TEST_F(WindowHost, WindowOpenedHiddenIsNotMapped) {
  for (const bool visible : {false, true}) {
    std::optional<bool> mapped;
    ASSERT_TRUE(run(options(visible), [&](int pass, Ui& root) {
                  if (pass < 2) {  // the window manager-less server maps at once
                    root.context().request_repaint_after(std::chrono::milliseconds(50));
                    return true;
                  }
                  mapped = root.context().viewport().visible;
                  return false;
                }).has_value());
    EXPECT_EQ(mapped, visible);
  }
}

TEST_F(WindowHost, DisplayTextLeavesInkOnlyInsideItsRectangle) {
  std::optional<Screenshot> shot;
  TextBlock block;
  const Vec2 at{40.5f, 60};
  ASSERT_TRUE(
      run(options(), [&](int pass, Ui& root) {
        GuiContext& context = root.context();
        if (pass == 0) {
          install_fonts(context, nullptr);
          apply_theme(context, settings::ThemeChoice::Dark);
        }
        block = layout_text(context, "Hamburgefonts", TextFormat::of({22.0f, FontFamily::named("display")}));
        root.painter().text(at, block, kDarkPalette.text);
        if (pass == 2) context.request_screenshot();
        if (pass < 3) {
          context.request_repaint();
          return true;
        }
        shot = context.take_screenshot();
        return false;
      }).has_value());
  ASSERT_TRUE(shot.has_value());
  ASSERT_EQ(shot->width, 1120);
  if (const char* folder = std::getenv("VAKRO_TEST_SCREENSHOTS")) {  // to look at by eye
    const std::string file = std::string(folder) + "/display-text.png";
    stbi_write_png(file.c_str(), shot->width, shot->height, 4, shot->rgba.data(), shot->width * 4);
  }
  const auto pixel = [&](int x, int y) {
    const auto* p = &shot->rgba[static_cast<std::size_t>((y * shot->width + x) * 4)];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const std::array<int, 3> background{0x12, 0x13, 0x16};
  const Rect laid_out = Rect::from_min_size({std::round(at.x), at.y}, block.size);
  int ink = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 400; ++x) {
      if (pixel(x, y) == background) continue;
      const Vec2 centre{x + 0.5f, y + 0.5f};
      EXPECT_TRUE(laid_out.contains(centre)) << "ink at " << x << "," << y;
      ++ink;
    }
  }
  EXPECT_GT(ink, 200);
}

TEST_F(WindowHost, EveryGlyphOfMixedScriptsLeavesInk) {
  const text::Language& chinese = *text::language_by_code("zh-CN");
  if (!add_cjk_fallback_font(chinese) || !arabic_fallback_font()) GTEST_SKIP() << "no fallback fonts here";
  std::optional<Screenshot> shot;
  TextBlock block;
  const Vec2 at{40, 40};
  ASSERT_TRUE(run(options(), [&](int pass, Ui& root) {
                GuiContext& context = root.context();
                if (pass == 0) {
                  install_fonts(context, &chinese);
                  apply_theme(context, settings::ThemeChoice::Light);
                }
                block = layout_text(context, "Vakro ⚙ ⟳ Вакро عربي 中文",
                                    TextFormat::of({20.0f, FontFamily::proportional()}));
                root.painter().text(at, block, kLightPalette.text);
                if (pass == 2) context.request_screenshot();
                if (pass < 3) {
                  context.request_repaint();
                  return true;
                }
                shot = context.take_screenshot();
                return false;
              }).has_value());
  ASSERT_TRUE(shot.has_value());
  if (const char* folder = std::getenv("VAKRO_TEST_SCREENSHOTS")) {
    const std::string file = std::string(folder) + "/mixed-scripts.png";
    stbi_write_png(file.c_str(), shot->width, shot->height, 4, shot->rgba.data(), shot->width * 4);
  }
  const std::array<int, 3> background{0xF2, 0xF1, 0xEE};
  for (const PlacedGlyph& glyph : block.glyphs) {
    if (!glyph.visible) continue;
    int ink = 0;
    for (int y = static_cast<int>(at.y + glyph.rect.min.y); y < static_cast<int>(at.y + glyph.rect.max.y);
         ++y) {
      for (int x = static_cast<int>(at.x + glyph.rect.min.x); x < static_cast<int>(at.x + glyph.rect.max.x);
           ++x) {
        const auto* p = &shot->rgba[static_cast<std::size_t>((y * shot->width + x) * 4)];
        if (std::array<int, 3>{p[0], p[1], p[2]} != background) ++ink;
      }
    }
    EXPECT_GT(ink, 3) << "U+" << std::hex << static_cast<std::uint32_t>(glyph.character);
  }
}

TEST_F(WindowHost, RepaintFromAnotherThreadWakesAWaitOfAMinute) {
  std::thread poker;
  std::atomic<Clock::rep> asked{0};
  Clock::time_point woke;
  ASSERT_TRUE(run(options(false), [&](int pass, Ui& root) {
                GuiContext& context = root.context();
                if (pass == 0) {
                  context.request_repaint_after(std::chrono::seconds(60));
                  poker = std::thread([&context, &asked] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    asked = Clock::now().time_since_epoch().count();
                    context.request_repaint();
                  });
                  return true;
                }
                woke = Clock::now();
                return false;
              }).has_value());
  poker.join();
  const auto waited = woke - Clock::time_point(Clock::duration(asked.load()));
  EXPECT_GE(waited, Clock::duration::zero());
  EXPECT_LT(waited, std::chrono::milliseconds(50));
}

TEST_F(WindowHost, SavesTheAppsEntriesAndItsGeometryAtClose) {
  test_support::TemporaryFolder folder;
  ASSERT_TRUE(run(
                  options(false), [](int, Ui&) { return false; }, folder.path())
                  .has_value());
  settings::PersistedState seen;
  ASSERT_TRUE(run(
                  options(false), [](int, Ui&) { return false; }, folder.path(), &seen)
                  .has_value());
  EXPECT_EQ(seen.text("settings"), "{\"theme\":2}");
  ASSERT_TRUE(seen.text(kGeometryKey).has_value());
  EXPECT_TRUE(seen.text(kGeometryKey)->ends_with(",1120,760")) << *seen.text(kGeometryKey);
}

TEST_F(WindowHost, UnreadableStateIsKeptBeforeTheFirstSave) {
  test_support::TemporaryFolder folder;
  folder.write("window-state.txt", "{ not a state");
  ASSERT_TRUE(run(
                  options(false), [](int, Ui&) { return false; }, folder.path())
                  .has_value());
  std::ifstream kept(folder.path() / "window-state.txt.rejected");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "{ not a state");
}

TEST(WindowHostWithoutDisplay, NoAdapterIsAnError) {
  const char* previous = std::getenv("DISPLAY");
  const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  ::setenv("DISPLAY", ":65000", 1);
  const auto result =
      run_window({}, HostOptions{std::nullopt, nullptr, false},
                 [](CreationContext&) -> std::unique_ptr<WindowAppInterface> { return nullptr; });
  if (saved) {
    ::setenv("DISPLAY", saved->c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), kNoAdapter);
}

}  // namespace
}  // namespace vakro::ui
