#pragma once
// The dialog dispatcher as the frame runs it: drawn, then what it returned
// carried out at once.
#include "ui/context/gui_frame_context.h"
#include "ui/dialogs/dialogs.h"
#include "ui/state/dialogs_click.h"

namespace vakro::ui::dialogs::testing {

inline void show_dialogs_applied(Ui& root, const state::ViewContext& world, state::LauncherApp& app,
                                 state::ShellHooks& hooks,
                                 const GuiFrameContext::CjkFontFinder& find_cjk_font = {}) {
  const state::DialogsClick click = show_dialogs(root, world, app, hooks, find_cjk_font);
  GuiFrameContext memory(root.context());
  state::apply_dialogs_click(world, app, memory, hooks, click);
}

}  // namespace vakro::ui::dialogs::testing
