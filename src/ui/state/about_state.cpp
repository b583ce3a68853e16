/*
 * Keeps one About page record in the frame context under a fixed id, and opens the page by
 * resetting that record before switching the dialog.
 */
#include "ui/state/about_state.h"

namespace vakro::ui::state {

const AboutPageState* about_page_state(FrameContext& context) {
  return context.get<AboutPageState>(kAboutStateId);
}

void keep_about_page_state(FrameContext& context, AboutPageState page) {
  context.put(kAboutStateId, page);
}

void about_state(LauncherApp& app, FrameContext& context) {
  keep_about_page_state(context, AboutPageState{.opened_at = context.input_time(), .show_licences = false});
  app.open_dialog = dialogs::About{};
}

}  // namespace vakro::ui::state
