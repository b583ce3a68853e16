#pragma once
// What a click in the launcher's own banners asks for: a failed update's
// banner and the update on offer. The painters return it and the caller
// carries it out once the banner is drawn. Links ("Download", "What's
// new") open in the painter, as the toolkit's own output.
#include <cstdint>

#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

enum class BannerClick : std::uint8_t {
  InstallManually,        // the failed update's verified installer; the banner goes
  DismissFailure,         // the failed update's banner goes
  SelfUpdate,             // "Update and restart"
  CancelLauncherUpdate,   // the waiting update of the launcher stops
  DismissLauncherUpdate,  // the offer's banner goes
};

void apply_banner_click(const ViewContext& world, LauncherApp& app, BannerClick click);

}  // namespace vakro::ui::state
