#pragma once
// The app list as a sortable table (the release-feed catalogue's table
// view): a framed table whose header titles sort the list, and one 62 px
// row per app, its cells from the row presenter in ui/state/table_view.h.
// The table reads left to right in every language. Window thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/brand.h"
#include "ui/state/launcher_app.h"
#include "ui/state/library_click.h"
#include "ui/state/status_texts.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/table.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::library {

// A click on a title returns the sort it asks for, which orders the next frame.
[[nodiscard]] state::LibraryClicked draw_app_table(Ui& ui, const state::ViewContext& world,
                                                   const state::LauncherApp& app,
                                                   const std::vector<std::string>& ids);

// The list area the row rules run across, outside the table's frame.
struct ListSpan {
  float left = 0;
  float right = 0;
  Rect clip;
};

// The heights of the App cell's two lines, measured once per frame.
struct NameLineHeights {
  float name = 0;
  float category = 0;
};

struct AppRowContext {
  std::size_t row_index = 0;
  std::size_t last_row_index = 0;
  ListSpan span;
  state::UpdateState update = state::UpdateState::Checking;
  NameLineHeights lines;
};

// One 62 px row of the table's six cells.
[[nodiscard]] state::LibraryClicked draw_app_row(Table& table, const state::ViewContext& world,
                                                 const state::LauncherApp& app, const state::AppRow& row,
                                                 const AppRowContext& context);

// A hairline across the span, in the middle of the item gap below `cell`.
void draw_row_rule(const Ui& cell, const state::ViewContext& world, const ListSpan& span);

// The name at 16 px over the category at 12 px, centred in the area's height.
void draw_app_name_cell(Ui& ui, const NameLineHeights& lines, const catalog::KnownProduct& product,
                        std::string_view category, Colour category_colour);

}  // namespace vakro::ui::library
