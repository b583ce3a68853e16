/*
 * Turns one banner click into a backend request or a change to the launcher's banner state. A
 * click sends through send_request or resets a stored optional; only the manual install can do
 * both.
 */
#include "ui/state/banner_click.h"

#include <optional>
#include <string>
#include <utility>

#include "ui/state/poll.h"

namespace vakro::ui::state {

void apply_banner_click(const ViewContext& world, LauncherApp& app, BannerClick click) {
  namespace requests = backend::requests;
  switch (click) {
    case BannerClick::InstallManually:
      if (app.self_update_failure) {
        // Copied out first, so the request owns its string and does not depend on the failure
        // record reset below.
        std::optional<std::string> installer = app.self_update_failure->installer;
        send_request(world, app, requests::InstallManually{std::move(installer)});
      }
      app.self_update_failure.reset();
      break;
    case BannerClick::DismissFailure:
      app.self_update_failure.reset();
      break;
    case BannerClick::SelfUpdate:
      send_request(world, app, requests::SelfUpdate{});
      break;
    case BannerClick::CancelLauncherUpdate:
      send_request(world, app, requests::Cancel{world.record().launcher.id});
      break;
    case BannerClick::DismissLauncherUpdate:
      app.launcher_update.reset();
      break;
  }
}

}  // namespace vakro::ui::state
