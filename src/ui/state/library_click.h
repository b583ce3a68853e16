#pragma once
// What a click in the app library (cards, rows, table, drawer) asks of the
// window: the painters return it and the frame carries it out after the
// pass's views. A link opens in the painter, as the toolkit's own output.
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ui/context/frame_context.h"
#include "ui/state/action_view.h"
#include "ui/state/launcher_app.h"
#include "ui/state/menu_view.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

namespace library_clicks {
struct SelectApp {  // opens the app's details
  std::string product_id;
  bool operator==(const SelectApp&) const = default;
};
struct SetAutoUpdate {  // the card's "Update automatically" switch
  std::string product_id;
  bool on = false;
  bool operator==(const SetAutoUpdate&) const = default;
};
struct Act {  // the action area's button or a square beside it
  std::string product_id;
  ActionEffect effect;
  bool operator==(const Act&) const = default;
};
struct ChooseMenuItem {  // an item of the "…" menu other than a link
  MenuAction action;
  bool operator==(const ChooseMenuItem&) const = default;
};
struct SortBy {  // a title of the app table: the next frame is ordered by it
  settings::SortKey key{};
  bool operator==(const SortBy&) const = default;
};
}  // namespace library_clicks
using LibraryClick =
    std::variant<library_clicks::SelectApp, library_clicks::SetAutoUpdate, library_clicks::Act,
                 library_clicks::ChooseMenuItem, library_clicks::SortBy>;
using LibraryClicked = std::optional<LibraryClick>;

// The first of two clicks in one pass wins, as the toolbar's does.
inline void keep_first(LibraryClicked& kept, LibraryClicked click) {
  if (!kept) kept = std::move(click);
}

void apply_library_click(const ViewContext& world, LauncherApp& app, FrameContext& context,
                         const LibraryClick& click);

// A card whose badges a pass drew: `on_screen` when it met the visible
// part of the list. Its seen timer runs once the pass is drawn.
struct CardShown {
  std::string product_id;
  bool on_screen = false;
  bool operator==(const CardShown&) const = default;
};

// What one pass of the app list returns: the click, if any, and the cards shown.
struct LibraryPass {
  LibraryClicked click;
  std::vector<CardShown> shown;

  void take(LibraryPass other) {
    keep_first(click, std::move(other.click));
    shown.insert(shown.end(), std::make_move_iterator(other.shown.begin()),
                 std::make_move_iterator(other.shown.end()));
  }
};

// Runs the shown cards' seen timers (asking for a repaint while one runs),
// then carries out the click.
void apply_library_pass(const ViewContext& world, LauncherApp& app, FrameContext& context,
                        const LibraryPass& pass);

}  // namespace vakro::ui::state
