#pragma once
// The details drawer's inside: its header (title, identity, build status,
// action and links) and its body (pictures, summary, features, release).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalog/brand.h"
#include "ui/state/details_click.h"
#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::library {

// The header (tinted by the product's accent) over the body, each in a
// 24 px frame, leading with picture `picture_index`. Returns its close
// button's, pictures' and action's clicks. Window thread only.
[[nodiscard]] state::DrawerClick draw_details_drawer(Ui& ui, const state::ViewContext& world,
                                                     const state::LauncherApp& app,
                                                     std::uint64_t picture_index, const state::AppRow& row,
                                                     const catalog::ProductDetails& details);
// Pictures, summary, features and the latest release, top to bottom.
// Returns the pictures' click.
[[nodiscard]] state::PictureClick draw_details_content(Ui& ui, const state::ViewContext& world,
                                                       const state::LauncherApp& app,
                                                       std::uint64_t picture_index,
                                                       const catalog::ProductDetails& details,
                                                       const state::AppRow& row);
// `index` counts from 0 and shows from "01".
void highlight_item(Ui& ui, const state::ViewContext& world, std::size_t index,
                    const catalog::Highlight& highlight, const catalog::KnownProduct& product);
void fact_cell(Ui& ui, const state::ViewContext& world, std::string_view caption, std::string_view value);

}  // namespace vakro::ui::library
