#pragma once
// The menu bar below the header: File, View, Tools and Help. Window thread,
// inside the frame's drawing.
#include <optional>
#include <string_view>

#include "ui/state/frame_clicks.h"
#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::frame {

using MenuBarClicked = std::optional<state::MenuBarClick>;

// Returns the entry activated this frame, if any; copying the machine
// report and opening the product page are done here, by the toolkit.
[[nodiscard]] MenuBarClicked draw_menu_bar(Ui& ui, const state::ViewContext& world,
                                           const state::LauncherApp& app);
// One entry, translated; true when activated this frame (its menu then closes).
bool menu_item(Ui& ui, const state::ViewContext& world, std::string_view text);

}  // namespace vakro::ui::frame
