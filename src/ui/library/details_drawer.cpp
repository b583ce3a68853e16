#include "ui/library/details_drawer.h"

namespace vakro::ui::library {

void draw_details_drawer(Ui&, state::LauncherApp&, const state::AppRow&, const catalog::ProductDetails&,
                         const ThemePalette&) {}

void draw_details_content(Ui&, state::LauncherApp&, const catalog::ProductDetails&, const ThemePalette&,
                          const state::AppRow&) {}

void highlight_item(Ui&, std::size_t, const catalog::Highlight&, const ThemePalette&, const catalog::KnownProduct&) {}

void fact_cell(Ui&, std::string_view, std::string_view, const ThemePalette&) {}

}  // namespace vakro::ui::library
