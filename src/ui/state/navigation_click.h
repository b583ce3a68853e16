#pragma once
// What a pass of the navigation pane asks of the window: the search
// field's new text, the section chosen (by a click or an arrow key) and the
// pane's width. The painter returns it and draw_frame carries it out right
// after the pane, so the list drawn next follows the search in the same pass.
#include <cstdint>
#include <optional>
#include <string>

#include "ui/state/launcher_app.h"

namespace vakro::ui::state {

struct NavigationPanePass {
  std::optional<std::string> query;    // the search field's text, when it changed
  std::optional<std::string> section;  // the section's key, when another was chosen
  std::optional<std::uint16_t> width;  // the pane's width as laid out this pass

  bool operator==(const NavigationPanePass&) const = default;
};

void apply_navigation_pass(LauncherApp& app, const NavigationPanePass& pass);

}  // namespace vakro::ui::state
