#pragma once
// What the details overlay asks of the window: the drawer's own state as
// the pass left it (which app it shows, the lead picture, the lightbox) and
// the action row's click. The painters return it; the frame carries it out
// right after the overlay.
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
  std::optional<std::uint64_t> picture_index{};
  std::optional<bool> lightbox_open{};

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
void put_drawer_state(LauncherApp& app, const DrawerState& drawer);

void apply_picture_click(DrawerState& drawer, const PictureClick& click);
void apply_picture_click(LauncherApp& app, const PictureClick& click);

// What a click inside the drawer asks: its close button, a picture, the
// action area.
struct DrawerClick {
  bool close = false;
  PictureClick pictures{};
  LibraryClicked action{};
};
// Closes the drawer on its close button and takes the pictures' click; the
// action is the frame's.
void apply_drawer_click(DrawerState& drawer, const DrawerClick& click);

// What one pass of the overlay returns: the drawer's state when the pass
// changed it (a key, the scrim, a button, the slide's end) and the action
// row's click.
struct DetailsPass {
  std::optional<DrawerState> drawer{};
  LibraryClicked click{};
};
// Writes the drawer's state back, then carries out the click.
void apply_details_pass(const ViewContext& world, LauncherApp& app, FrameContext& context,
                        const DetailsPass& pass);

}  // namespace vakro::ui::state
