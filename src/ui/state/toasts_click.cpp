/*
 * Removes toasts from the app's list in three steps, each working on what the one before left.
 */
#include "ui/state/toasts_click.h"

#include <algorithm>

namespace vakro::ui::state {

void apply_toasts_pass(LauncherApp& app, const ToastsPass& pass) {
  std::erase_if(app.toasts, [&pass](const Toast& toast) { return toast.expires_at <= pass.now; });
  const auto dropped = static_cast<std::ptrdiff_t>(std::min(pass.dropped, app.toasts.size()));
  app.toasts.erase(app.toasts.begin(), app.toasts.begin() + dropped);
  // The index counts after both removals, so one past the end is ignored.
  if (pass.clicked && *pass.clicked < app.toasts.size())
    app.toasts.erase(app.toasts.begin() + static_cast<std::ptrdiff_t>(*pass.clicked));
}

}  // namespace vakro::ui::state
