// The demo as make run starts it: the built-in apps with their icons, the
// signed demo channel trusted, and a server that stops answering.
#include <set>

#include <gtest/gtest.h>

#include "e2e/window/story.h"

namespace vakro::e2e {
namespace {

const std::vector<std::string> kBuiltInApps = {
    "Vakro Photo",  "Vakro PDF",  "Vakro Light", "Vakro Vector", "Vakro Layout",
    "Vakro Motion", "Vakro Film", "Vakro Audio", "Vakro Write",  "Vakro Sheet",
    "Vakro Slides", "Vakro CAD",  "Vakro Font",  "Vakro Art",    "Vakro Safekeep"};

using StartStory = Story;

TEST_F(StartStory, TheBuiltInAppsShowTheirIconsAndTheSignedChannelIsTrusted) {
  start();
  ASSERT_TRUE(wait_in_card("Vakro Photo", "Install", "button"));
  ASSERT_TRUE(wait_in_card("Vakro PDF", "Install", "button"));
  shot("started");
  std::vector<Widget> widgets = record();
  int cards = 0;
  for (const std::string& app : kBuiltInApps) {
    if (find(widgets, app + " details", "button")) ++cards;
  }
  EXPECT_EQ(cards, 15);
  EXPECT_FALSE(find(widgets, "Unsigned test channel"));

  // Each card's icon drawn once it is in view: the grid is scrolled down
  // a few steps at a time until every icon has shown inked.
  std::set<std::string> inked_icons;
  const std::optional<Widget> footer = find(widgets, "Installing for Windows x64");
  ASSERT_TRUE(footer);
  const std::optional<Widget> first = find(widgets, "Vakro Photo details", "button");
  ASSERT_TRUE(first);
  const auto deadline = std::chrono::steady_clock::now() + kStepLimit;
  while (inked_icons.size() < kBuiltInApps.size() && std::chrono::steady_clock::now() < deadline) {
    widgets = record();
    const std::optional<test_support::ScreenImage> image = screen();
    ASSERT_TRUE(image);
    for (const std::string& app : kBuiltInApps) {
      const std::optional<Widget> icon = find(widgets, app + " icon", "image");
      if (!icon || icon->y < first->y || icon->y + icon->height > footer->y) continue;
      if (inked(*image, *icon)) inked_icons.insert(app);
    }
    wheel(first->centre_x(), first->centre_y(), 2);
    std::this_thread::sleep_for(150ms);
  }
  shot("scrolled to the last icons");
  for (const std::string& app : kBuiltInApps) EXPECT_TRUE(inked_icons.contains(app)) << app << " icon";

  // The core repository checks out in the settings.
  ASSERT_TRUE(click("Settings", "button"));
  ASSERT_TRUE(wait_for("OK"));
  shot("settings with the core repository OK");
  key("Escape");
  ASSERT_TRUE(wait_gone("OK"));

  // A server that stops answering: the check ends, the apps cannot be verified.
  stop_server();
  key("ctrl+r");
  ASSERT_TRUE(wait_in_card("Vakro Photo", "Couldn't verify"));
  ASSERT_TRUE(wait_until("the check's end", [](const std::vector<Widget>& now) {
    const std::optional<Widget> check = find(now, "Check for updates", "button");
    return check && check->enabled;
  }));
  shot("the server stopped");
}

}  // namespace
}  // namespace vakro::e2e
