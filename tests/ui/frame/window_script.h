#pragma once
// The whole main window under Xvfb, driven by a script of steps: each step
// acts (input, a change of the window state), waits until the state it
// needs shows in the last finished pass with the fonts settled, and keeps a
// screenshot of that pass with its accessibility record. Pixels are read
// back from the screenshots.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/state_fakes.h"
#include "support/xvfb_display.h"
#include "ui/frame/frame.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/window_host.h"

namespace vakro::ui::frame::window_script {

using Rgb = std::array<int, 3>;

struct Step {
  std::string name;
  // Runs before the frame of the step's first pass.
  std::function<void(GuiContext&, state::LauncherApp&)> act;
  // Whether the last finished pass shows what the step needs; none: any pass.
  std::function<bool(const GuiContext&, const state::LauncherApp&)> ready;
};

struct Shot {
  std::string name;
  Screenshot image;
  std::vector<WidgetRecord> widgets;  // as the pass shot drew them
};

// The main window's frame each pass, cleared to magenta so a pixel nothing
// painted stands out.
class ScriptApp final : public WindowAppInterface {
 public:
  ScriptApp(state::LauncherApp& app, state::ShellHooks& hooks, std::vector<Step> steps,
            std::vector<Shot>& shots, std::string& failure)
      : app_(app), hooks_(hooks), steps_(std::move(steps)), shots_(shots), failure_(failure) {}
  void pass_logic(GuiContext&) override {}
  void draw_pass(Ui& root) override {
    GuiContext& context = root.context();
    // The shell installs the fonts when it opens the window; the state's
    // fake frame context did not.
    if (passes_ == 0) install_fonts(context, app_.cjk_font_language);
    if (!advance(context)) context.send_window_command(WindowCommand::Close);
    draw_frame(app_, root, hooks_);
    context.request_repaint();
  }
  void store_settings(settings::TextStore&) override {}
  std::array<float, 4> background_colour(const Visuals&) const override { return {1, 0, 1, 1}; }

 private:
  // False once every step has its shot, or the script ran too long.
  bool advance(GuiContext& context) {
    if (++passes_ > kMaxPasses) {
      failure_ = "step \"" + (next_ < steps_.size() ? steps_[next_].name : std::string("?")) +
                 "\" never became ready";
      return false;
    }
    if (auto image = context.take_screenshot()) {
      shots_.push_back({steps_[next_].name, std::move(*image), context.accessibility()});
      ++next_;
      acted_ = false;
      asked_ = false;
    }
    if (next_ >= steps_.size()) return false;
    const Step& step = steps_[next_];
    if (!acted_) {
      if (step.act) step.act(context, app_);
      acted_ = true;
      since_act_ = 0;
      return true;
    }
    // Two passes: the step's input is taken, then drawn.
    if (++since_act_ >= 2 && !asked_ && !context.fonts_pending() &&
        (!step.ready || step.ready(context, app_))) {
      context.request_screenshot();
      asked_ = true;
    }
    return true;
  }

  static constexpr int kMaxPasses = 5000;
  state::LauncherApp& app_;
  state::ShellHooks& hooks_;
  std::vector<Step> steps_;
  std::vector<Shot>& shots_;
  std::string& failure_;
  std::size_t next_ = 0;
  int passes_ = 0;
  int since_act_ = 0;
  bool acted_ = false;
  bool asked_ = false;
};

// The window at `size` (its top left at the screen's), in the theme the
// test sets rather than the desktop's.
inline std::expected<std::vector<Shot>, std::string> run_script(state::LauncherApp& app,
                                                                state::ShellHooks& hooks,
                                                                std::vector<Step> steps,
                                                                std::array<int, 2> size = {1120, 760}) {
  WindowOptions options;
  options.title = "Vakro Launcher";
  options.app_id = "example.vakro.test";
  options.inner_size = {static_cast<float>(size[0]), static_cast<float>(size[1])};
  HostOptions host;
  host.follow_desktop_theme = false;
  std::vector<Shot> shots;
  std::string failure;
  const auto ran = run_window(options, host, [&](CreationContext&) {
    return std::make_unique<ScriptApp>(app, hooks, std::move(steps), shots, failure);
  });
  if (!ran) return std::unexpected(ran.error());
  if (!failure.empty()) return std::unexpected(failure);
  return shots;
}

inline Rgb pixel(const Screenshot& shot, int x, int y) {
  x = std::clamp(x, 0, shot.width - 1);
  y = std::clamp(y, 0, shot.height - 1);
  const auto* p = &shot.rgba[static_cast<std::size_t>((y * shot.width + x) * 4)];
  return {p[0], p[1], p[2]};
}

// A colour's three channel bytes, as a screenshot holds an opaque one.
inline Rgb rgb(Colour c) {
  return {c.r, c.g, c.b};
}

// The two themes and their palettes.
struct Theme {
  const char* name;
  settings::ThemeChoice choice;
  const ThemePalette& palette;
};
inline constexpr Theme kThemes[] = {{"light", settings::ThemeChoice::Light, kLightPalette},
                                    {"dark", settings::ThemeChoice::Dark, kDarkPalette}};

// A premultiplied colour laid over an opaque one, as the renderer blends.
inline Rgb over(Colour top, const Rgb& under) {
  const double keep = 1.0 - top.a / 255.0;
  return {static_cast<int>(std::lround(top.r + under[0] * keep)),
          static_cast<int>(std::lround(top.g + under[1] * keep)),
          static_cast<int>(std::lround(top.b + under[2] * keep))};
}
inline Rgb over(Colour top, Colour under) {
  return over(top, Rgb{under.r, under.g, under.b});
}

// The contrast ratio of two opaque colours, 1 to 21.
inline double contrast(const Rgb& a, const Rgb& b) {
  const auto luminance = [](const Rgb& c) {
    const auto channel = [](int v) {
      const double s = v / 255.0;
      return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c[0]) + 0.7152 * channel(c[1]) + 0.0722 * channel(c[2]);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How far a pixel stands from `under`, over its three channels.
inline int ink(const Rgb& pixel, const Rgb& under) {
  return std::abs(pixel[0] - under[0]) + std::abs(pixel[1] - under[1]) + std::abs(pixel[2] - under[2]);
}

// An edge of a rectangle and a stroke the widget draws along it, inside.
enum class Side : std::uint8_t { Top, Bottom, Left, Right };

// The ink found across the edge `side` of `rect` at `along` (an x for the
// top and bottom, a y for the sides), over three pixels around where a
// 1 px stroke inside the edge lies: an anti-aliased stroke shares its ink
// between two pixels, and the sum keeps it whole.
inline int ink_across(const Screenshot& shot, const Rect& rect, Side side, int along, const Rgb& under) {
  const bool horizontal = side == Side::Top || side == Side::Bottom;
  const float edge = side == Side::Top      ? rect.min.y + 0.5f
                     : side == Side::Bottom ? rect.max.y - 0.5f
                     : side == Side::Left   ? rect.min.x + 0.5f
                                            : rect.max.x - 0.5f;
  const int centre = static_cast<int>(std::floor(edge));
  int total = 0;
  for (int step = -1; step <= 1; ++step) {
    total += ink(horizontal ? pixel(shot, along, centre + step) : pixel(shot, centre + step, along), under);
  }
  return total;
}

// The places along the edge `side` of `rect` where a stroke of `stroke`
// over `under` is missing, its ends (corners) left out.
inline std::vector<int> gaps_along(const Screenshot& shot, const Rect& rect, Side side, Colour stroke,
                                   const Rgb& under) {
  const int expected = ink(over(stroke, under), under);
  const bool horizontal = side == Side::Top || side == Side::Bottom;
  const int from = static_cast<int>(std::ceil(horizontal ? rect.min.x : rect.min.y)) + 3;
  const int to = static_cast<int>(std::floor(horizontal ? rect.max.x : rect.max.y)) - 3;
  std::vector<int> gaps;
  for (int along = from; along < to; ++along) {
    const int found = ink_across(shot, rect, side, along, under);
    if (found * 2 < expected) gaps.push_back(along);
  }
  return gaps;
}

// Written as a PNG into $VAKRO_TEST_SCREENSHOTS when it is set.
inline void keep_for_eyes(const Shot& shot, const std::string& prefix) {
  if (const char* folder = std::getenv("VAKRO_TEST_SCREENSHOTS")) {
    const std::string file = std::string(folder) + "/" + prefix + "-" + shot.name + ".png";
    stbi_write_png(file.c_str(), shot.image.width, shot.image.height, 4, shot.image.rgba.data(),
                   shot.image.width * 4);
  }
}

inline std::optional<WidgetRecord> find_widget(const std::vector<WidgetRecord>& widgets,
                                               std::string_view label,
                                               std::optional<WidgetType> type = std::nullopt) {
  for (const WidgetRecord& record : widgets) {
    if (record.label == label && (!type || record.type == *type)) return record;
  }
  return std::nullopt;
}

inline std::optional<WidgetRecord> find_widget(const GuiContext& context, std::string_view label,
                                               std::optional<WidgetType> type = std::nullopt) {
  return find_widget(context.accessibility(), label, type);
}

// The pointer moves there (the X pointer too, so the host's own pointer
// notices agree).
inline void move_pointer(GuiContext& context, Vec2 at) {
  if (GLFWwindow* window = glfwGetCurrentContext()) glfwSetCursorPos(window, at.x, at.y);
  context.push_input(PointerMoved{at});
}

// A primary click there: moved, pressed and released in three passes'
// worth of input (the toolkit keeps a release after its press for the
// next pass).
inline void click(GuiContext& context, Vec2 at) {
  move_pointer(context, at);
  PointerButtonEvent press;
  press.position = at;
  press.pressed = true;
  context.push_input(press);
  PointerButtonEvent release = press;
  release.pressed = false;
  context.push_input(release);
}

inline void press_key(GuiContext& context, int key, Modifiers modifiers = {}) {
  context.push_input(KeyEvent{key, true, false, modifiers});
  context.push_input(KeyEvent{key, false, false, modifiers});
}

}  // namespace vakro::ui::frame::window_script
