#pragma once
// The details drawer's inside: its header (title, identity, build status,
// action and links) and its body (pictures, summary, features, release).
#include <cstddef>
#include <string_view>

#include "catalog/brand.h"
#include "ui/state/launcher_app.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::library {

// The header (tinted by the product's accent) over the body, each in a
// 24 px frame; the close button clears `selected_app`. Window thread only.
void draw_details_drawer(Ui& ui, state::LauncherApp& app, const state::AppRow& row,
                         const catalog::ProductDetails& details, const ThemePalette& palette);
// Pictures, summary, features and the latest release, top to bottom.
void draw_details_content(Ui& ui, state::LauncherApp& app, const catalog::ProductDetails& details,
                          const ThemePalette& palette, const state::AppRow& row);
// `index` counts from 0 and shows from "01".
void highlight_item(Ui& ui, std::size_t index, const catalog::Highlight& highlight,
                    const ThemePalette& palette, const catalog::KnownProduct& product);
void fact_cell(Ui& ui, std::string_view caption, std::string_view value, const ThemePalette& palette);

}  // namespace vakro::ui::library
