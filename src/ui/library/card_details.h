#pragma once
// The parts of an app's card below its header, and the content of a framed
// row of the list: the status line with its failed check as a tooltip, the
// product links, the action area, the notice and the "Update automatically"
// switch. Each draws from a row copy and its card view; window thread only.
#include <string_view>

#include "catalog/brand.h"
#include "ui/state/card_view.h"
#include "ui/state/launcher_app.h"
#include "ui/state/library_click.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::library {

inline constexpr float kListIconSide = 40;
inline constexpr float kListDetailsHeight = 86;
inline constexpr float kListActionWidth = 200;

// In a horizontal row: the status line, then the build status.
// The colour of a status text's tone.
[[nodiscard]] Colour status_tone_colour(state::StatusTone tone, const ThemePalette& palette);

void draw_card_status_row(Ui& row, const state::ViewContext& world, const state::AppRow& app_row,
                          const state::CardView& view);
// In the far end of the card's header band.
void draw_product_links(Ui& ui, const state::ViewContext& world, const catalog::KnownProduct& product);
// The action area at the foot of the card body `body`.
[[nodiscard]] state::LibraryClicked draw_card_actions(Ui& area, const state::ViewContext& world,
                                                      const state::LauncherApp& app, const state::AppRow& row,
                                                      state::UpdateState update, const Rect& body);
// A framed row's content, mirrored in the Arabic interface.
[[nodiscard]] state::LibraryPass draw_list_row(Ui& ui, const state::ViewContext& world,
                                               const state::AppRow& row, const state::LauncherApp& app,
                                               const state::CardView& view);
// `notice` as the card or the row shows it, then the switch of an installed app.
[[nodiscard]] state::LibraryClicked draw_app_notice(Ui& ui, const state::ViewContext& world,
                                                    const state::AppRow& row, const state::CardView& view,
                                                    const std::optional<std::string>& notice);
// A change of the switch, for the app's id.
[[nodiscard]] state::LibraryClicked draw_auto_update_switch(Ui& ui, const state::ViewContext& world,
                                                            bool consent, std::string_view id);

}  // namespace vakro::ui::library
