// The window's saved state: kept on every way the launcher ends, a second
// after a change, and fitted to a smaller screen than the one it was saved on.
#include <signal.h>

#include <charconv>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "e2e/window/story.h"
#include "support/read_file.h"

namespace vakro::e2e {
namespace {

// A window's place on the screen, as xdotool tells it.
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Geometry&) const = default;
};

// "x,y,width,height" as the window host writes it; none for other text.
std::optional<Geometry> geometry_of(std::string_view text) {
  Geometry g;
  int* parts[] = {&g.x, &g.y, &g.width, &g.height};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t end = i < 3 ? text.find(',') : text.size();
    if (end == std::string_view::npos) return std::nullopt;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + end, *parts[i]);
    if (ec != std::errc() || ptr != text.data() + end) return std::nullopt;
    text.remove_prefix(std::min(text.size(), end + 1));
  }
  return g;
}

class WindowStateStory : public Story {
 protected:
  // The launcher's window as the X server has it.
  std::optional<Geometry> window_geometry() {
    const std::vector<std::string> ids = windows("Vakro Launcher", true);
    if (ids.empty()) return std::nullopt;
    // One "NAME=value" a line, the window's id first.
    const std::string text = run_program({"xdotool", "getwindowgeometry", "--shell", ids.front()}).output;
    Geometry g;
    for (const auto& [name, value] : {std::pair{"\nX=", &g.x}, std::pair{"\nY=", &g.y},
                                      std::pair{"\nWIDTH=", &g.width}, std::pair{"\nHEIGHT=", &g.height}}) {
      const std::size_t at = text.find(name);
      if (at == std::string::npos) return std::nullopt;
      *value = std::atoi(text.c_str() + at + std::string_view(name).size());
    }
    return g;
  }

  // The window resized by the X server, as a person's window manager would,
  // and drawn at its new size.
  bool resize_to(int width, int height) {
    const std::vector<std::string> ids = windows("Vakro Launcher", true);
    if (ids.empty()) return false;
    (void)run_program({"xdotool", "windowsize", ids.front(), std::to_string(width), std::to_string(height)});
    return wait_true(fmt::format("the window drawn at {} × {}", width, height), [&] {
      const std::optional<Geometry> now = window_geometry();
      const std::optional<Widget> close = find(record(), "Close", "button");
      return now && now->width == width && now->height == height && close &&
             close->x + close->width <= now->x + width && close->x + close->width > now->x + width - 60;
    });
  }

  // The header's colour between the title and the window buttons.
  std::string header() {
    const std::vector<Widget> now = record();
    const std::optional<Widget> title = find(now, "Vakro Launcher", "label");
    const std::optional<Widget> minimise = find(now, "Minimize", "button");
    const std::optional<test_support::ScreenImage> image = screen();
    if (!title || !minimise || !image) return {};
    return image->hex_at((title->x + title->width + minimise->x) / 2, minimise->centre_y());
  }

  bool choose_theme(std::string_view theme) {
    return click("View", "menu_button") && click("Theme", "menu_button") && click(theme, "button");
  }

  // The window's place and the settings in the state file.
  std::optional<Geometry> saved_geometry() {
    const std::string text = test_support::read_file_if_present(window_state_file()).value_or("");
    constexpr std::string_view kEntry = "\"window\": \"";
    const std::size_t at = text.find(kEntry);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t start = at + kEntry.size();
    return geometry_of(std::string_view(text).substr(start, text.find('"', start) - start));
  }
};

constexpr std::string_view kDark = "121316";
constexpr std::string_view kLight = "f2f1ee";
constexpr std::string_view kExits = "INFO  VakroLauncher] Vakro Launcher exits\n";

TEST_F(WindowStateStory, EveryWayOutKeepsWhatChangedASecondBefore) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(wait_for("Vakro Photo details", "button"));
  struct Ending {
    const char* name;
    std::function<void()> end;
    int exit_code;
    std::string logged;  // a line of the ending launcher's log
  };
  const auto send = [this](int signal) { return [this, signal] { ::kill(launcher()->pid(), signal); }; };
  const Ending endings[] = {
      {"SIGTERM", send(SIGTERM), 0, "INFO  VakroLauncher] SIGTERM received: quitting\n"},
      {"SIGINT", send(SIGINT), 0, "INFO  VakroLauncher] SIGINT received: quitting\n"},
      {"SIGHUP", send(SIGHUP), 0, "INFO  VakroLauncher] SIGHUP received: quitting\n"},
      {"Quit", [this] { EXPECT_TRUE(click("File", "menu_button") && click("Quit", "button")); }, 0,
       "INFO  VakroLauncher] quit asked in the window\n"},
      {"the display connection lost", [this] { close_windows("Vakro Launcher"); }, 1,
       "ERROR VakroLauncher] the display connection was lost\n"},
      // This turns "Keep running in the tray" off, in the pass that ends it,
      {"the tray notice's quit",
       [this] { EXPECT_TRUE(click("Close", "button") && click("Don't keep running in the tray", "button")); },
       0, "INFO  VakroLauncher] keep running in the tray turned off from the notice; quitting\n"},
      // so that from the next start on the window's close quits.
      {"the window's close", [this] { EXPECT_TRUE(click("Close", "button")); }, 0,
       "INFO  VakroLauncher] window closed: quitting (no tray, or keep running in the tray is off)\n"},
  };
  int round = 0;
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    const std::string_view theme = round % 2 == 0 ? "Light" : "Dark";
    const std::string_view colour = round % 2 == 0 ? kLight : kDark;
    const int width = 1000 + 20 * round;
    const int height = 700 - 10 * round;
    ++round;
    ASSERT_TRUE(resize_to(width, height));
    ASSERT_TRUE(choose_theme(theme));
    ASSERT_TRUE(wait_true(fmt::format("the {} header", theme), [&] { return header() == colour; }));
    ending.end();
    EXPECT_EQ(launcher()->wait_exit(step_limit()), ending.exit_code);
    const std::string log = test_support::read_file_if_present(log_file()).value_or("");
    EXPECT_NE(log.find(ending.logged), std::string::npos) << log;
    if (ending.exit_code == 0) {
      EXPECT_TRUE(log.ends_with(kExits)) << log;
    }
    const std::optional<Geometry> saved = saved_geometry();
    ASSERT_TRUE(saved) << test_support::read_file_if_present(window_state_file()).value_or("no state file");
    EXPECT_EQ(saved->width, width);
    EXPECT_EQ(saved->height, height);

    ASSERT_TRUE(restart_launcher());
    ASSERT_TRUE(wait_true(fmt::format("the {} header after {}", theme, ending.name),
                          [&] { return header() == colour; }));
    shot(fmt::format("after {}", ending.name));
  }
}

// A window of 1912 × 1190 at (600, 400), saved on a larger display, opens
// inside this one of 1280 × 800 with its title bar and buttons in view.
TEST_F(WindowStateStory, AWindowSavedOnALargerScreenOpensInsideThisOne) {
  ASSERT_NO_FATAL_FAILURE(
      start({.screen = "1280x800x24", .window_state = "{\r\n    \"window\": \"600,400,1912,1190\",\r\n}"}));
  ASSERT_TRUE(wait_for("Vakro Photo details", "button"));
  shot("opened");
  const std::optional<Geometry> window = window_geometry();
  ASSERT_TRUE(window);
  EXPECT_EQ(*window, (Geometry{0, 0, 1280, 800}));
  const std::vector<Widget> now = record();
  for (const std::string_view label :
       {"Vakro Launcher", "Minimize", "Maximize", "Close", "vakro-pane-search"}) {
    const auto found = std::ranges::find_if(now, [&](const Widget& w) { return w.label == label; });
    ASSERT_NE(found, now.end()) << label;
    EXPECT_GE(found->x, 0) << label;
    EXPECT_GE(found->y, 0) << label;
    EXPECT_LE(found->x + found->width, 1280) << label;
    EXPECT_LE(found->y + found->height, 800) << label;
  }
}

}  // namespace
}  // namespace vakro::e2e
