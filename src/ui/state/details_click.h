#pragma once
// What a click on the details drawer's pictures asks of the window: the
// picture to lead with, the lightbox opened or closed. The painters return
// it and the drawer carries it out.
#include <cstdint>
#include <optional>
#include <string>

#include "ui/context/frame_context.h"
#include "ui/state/launcher_app.h"
#include "ui/state/library_click.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// A click on the drawer's pictures: the picture to lead with, the lightbox
// opened or closed; neither when nothing was clicked.
struct PictureClick {
  std::optional<std::uint64_t> picture_index;
  std::optional<bool> lightbox_open;

  bool operator==(const PictureClick&) const = default;
};

// The part of the window state the drawer changes while it draws.
struct DrawerState {
  std::optional<std::string> selected_app;
  std::optional<std::string> details_shown;
  std::uint64_t picture_index = 0;
  bool lightbox_open = false;
  bool operator==(const DrawerState&) const = default;
};
[[nodiscard]] DrawerState drawer_state(const LauncherApp& app);

void apply_picture_click(DrawerState& drawer, const PictureClick& click);
void apply_picture_click(LauncherApp& app, const PictureClick& click);

}  // namespace vakro::ui::state
