// The demo as make run starts it: the built-in apps with their icons, the
// signed demo channel trusted, and a server that stops answering.
#include <set>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "e2e/window/story.h"

namespace vakro::e2e {
namespace {

const std::vector<std::string> kBuiltInApps = {
    "Vakro Photo",  "Vakro PDF",  "Vakro Light", "Vakro Vector", "Vakro Layout",
    "Vakro Motion", "Vakro Film", "Vakro Audio", "Vakro Write",  "Vakro Sheet",
    "Vakro Slides", "Vakro CAD",  "Vakro Font",  "Vakro Art",    "Vakro Safekeep"};

using StartStory = Story;

TEST_F(StartStory, TheBuiltInAppsShowTheirIconsAndTheSignedChannelIsTrusted) {
  ASSERT_NO_FATAL_FAILURE(start());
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
  // five wheel steps (less than the view's height) at a time, once every
  // icon in view has been seen inked, and judged again once it has come to
  // rest.
  std::set<std::string> inked_icons;
  const std::optional<Widget> footer = find(widgets, "Installing for Windows x64");
  ASSERT_TRUE(footer);
  const std::optional<Widget> first = find(widgets, "Vakro Photo details", "button");
  ASSERT_TRUE(first);
  const auto first_card = [](const std::vector<Widget>& now) -> std::optional<Widget> {
    const auto card = std::ranges::find_if(
        now, [](const Widget& w) { return w.type == "button" && w.label.ends_with(" details"); });
    return card != now.end() ? std::optional<Widget>(*card) : std::nullopt;
  };
  wait_true("every icon inked", [&] {
    widgets = record();
    const std::optional<test_support::ScreenImage> image = screen();
    if (!image) return false;
    bool all_in_view = true;
    for (const std::string& app : kBuiltInApps) {
      const std::optional<Widget> icon = find(widgets, app + " icon", "image");
      if (!icon || icon->y < first->y || icon->y + icon->height > footer->y) continue;
      if (inked(*image, *icon)) {
        inked_icons.insert(app);
      } else {
        all_in_view = false;
      }
    }
    if (inked_icons.size() == kBuiltInApps.size()) return true;
    if (all_in_view) {
      wheel(first->centre_x(), first->centre_y(), 5);
      (void)wait_settled("the grid at rest", first_card);
    }
    return false;
  });
  shot("scrolled to the last icons");
  wheel(first->centre_x(), first->centre_y(), -100);
  ASSERT_TRUE(wait_in_card("Vakro Photo", "Install", "button"));
  for (const std::string& app : kBuiltInApps) EXPECT_TRUE(inked_icons.contains(app)) << app << " icon";

  // The core repository checks out in the settings.
  ASSERT_TRUE(click("Settings", "button"));
  ASSERT_TRUE(wait_until("the core repository OK", [](const std::vector<Widget>& now) {
    return find(now, "Vakro repository") && find(now, "Core") &&
           std::ranges::any_of(now, [](const Widget& w) { return w.label.ends_with(" · OK"); });
  }));
  shot("settings with the core repository OK");
  ASSERT_TRUE(click("Done", "button"));
  ASSERT_TRUE(wait_gone("Vakro repository"));

  // A server that stops answering: the check ends rather than hangs, and
  // each offered app reads "Couldn't verify" with "Retry".
  stop_server();
  key("ctrl+r");
  for (const std::string_view app : {"Vakro Photo", "Vakro PDF"}) {
    ASSERT_TRUE(wait_in_card(app, "Couldn't verify"));
    ASSERT_TRUE(wait_until(
        fmt::format("the unreachable server named on {}", app), [&](const std::vector<Widget>& now) {
          const std::optional<Widget> card = find(now, std::string(app) + " details", "button");
          return card && std::ranges::any_of(inside(now, *card), [](const Widget& w) {
                   return w.label.starts_with("couldn't reach 127.0.0.1:47480");
                 });
        }));
    ASSERT_TRUE(wait_in_card(app, "Retry", "button"));
  }
  ASSERT_TRUE(wait_until("the check's end", [](const std::vector<Widget>& now) {
    const std::optional<Widget> check = find(now, "Check for updates", "button");
    return check && check->enabled;
  }));
  shot("the server stopped");
}

}  // namespace
}  // namespace vakro::e2e
