#include "ui/state/about_state.h"

namespace vakro::ui::state {

void about_state(LauncherApp& app, FrameContext& context) {
  context.put(kAboutStateId, AboutPageState{.opened_at = context.input_time(), .show_licences = false});
  app.open_dialog = dialogs::About{};
}

}  // namespace vakro::ui::state
