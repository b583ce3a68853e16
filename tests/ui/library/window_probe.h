#pragma once
// What the library's whole-window tests share: an app that draws a pass
// function until it returns false, and reading and keeping screenshots.
#include <GLFW/glfw3.h>
#include <stb/stb_image_write.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "settings/settings.h"
#include "support/xvfb_display.h"
#include "ui/toolkit/input.h"
#include "ui/toolkit/window_host.h"

namespace vakro::ui::library::window_testing {

using Rgb = std::array<int, 3>;

// Clears to magenta, so a pixel nothing painted stands out, unless told to
// keep the host's own clear colour.
// The dark theme in `language`, so a test's look never follows the desktop's.
inline settings::Settings dark_settings(const char* language) {
  settings::Settings chosen = settings::default_settings();
  chosen.theme = settings::ThemeChoice::Dark;
  chosen.language = language;
  return chosen;
}

// Rests the pointer in the window's corner, away from every control.
inline void rest_pointer_in_corner(GuiContext& context) {
  glfwSetCursorPos(glfwGetCurrentContext(), 4, 4);
  context.push_input(PointerMoved{{4, 4}});
}

class PassApp final : public WindowAppInterface {
 public:
  using Pass = std::function<bool(int pass, Ui& root)>;
  explicit PassApp(Pass pass, bool magenta = true) : pass_(std::move(pass)), magenta_(magenta) {}
  void pass_logic(GuiContext&) override {}
  void draw_pass(Ui& root) override {
    if (!pass_(number_++, root)) root.context().send_window_command(WindowCommand::Close);
  }
  void store_settings(settings::TextStore&) override {}
  std::array<float, 4> background_colour(const Visuals& visuals) const override {
    return magenta_ ? std::array<float, 4>{1, 0, 1, 1} : WindowAppInterface::background_colour(visuals);
  }

 private:
  Pass pass_;
  bool magenta_;
  int number_ = 0;
};

// The test window under the launcher's title, in the theme the test sets
// rather than the desktop's, drawing `pass` each frame until it returns false.
inline std::expected<void, std::string> run_passes(PassApp::Pass pass, bool magenta = true,
                                                   Vec2 inner_size = WindowOptions{}.inner_size) {
  WindowOptions options;
  options.inner_size = inner_size;
  options.title = "Vakro Launcher";
  options.app_id = "example.vakro.test";
  HostOptions host;
  host.follow_desktop_theme = false;
  return run_window(options, host,
                    [&](CreationContext&) { return std::make_unique<PassApp>(std::move(pass), magenta); });
}

inline Rgb pixel(const Screenshot& shot, int x, int y) {
  const auto* p = &shot.rgba[static_cast<std::size_t>((y * shot.width + x) * 4)];
  return {p[0], p[1], p[2]};
}

inline Rgb rgb(Colour c) {
  return {c.r, c.g, c.b};
}

// A premultiplied colour laid over an opaque one, as the renderer blends.
inline Rgb over(Colour top, const Rgb& under) {
  const double keep = 1.0 - top.a / 255.0;
  return {static_cast<int>(std::lround(top.r + under[0] * keep)),
          static_cast<int>(std::lround(top.g + under[1] * keep)),
          static_cast<int>(std::lround(top.b + under[2] * keep))};
}
inline Rgb over(Colour top, Colour under) {
  return over(top, rgb(under));
}

// Written as a PNG into $VAKRO_TEST_SCREENSHOTS when it is set.
inline void keep_for_eyes(const Screenshot& shot, const std::string& name) {
  if (const char* folder = std::getenv("VAKRO_TEST_SCREENSHOTS")) {
    const std::string file = std::string(folder) + "/" + name + ".png";
    stbi_write_png(file.c_str(), shot.width, shot.height, 4, shot.rgba.data(), shot.width * 4);
  }
}

}  // namespace vakro::ui::library::window_testing
