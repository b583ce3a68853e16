#pragma once
// The banners: the unsigned test channel, a failed launcher update, the
// launcher update on offer and the announcements.
#include <string>
#include <string_view>
#include <vector>
#include "catalog/release.h"
#include "ui/state/launcher_app.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::frame {

// The content of the top panel "unsigned-test-channel".
void draw_unsigned_channel_banner(Ui& ui);
void draw_self_update_failure_banner(Ui& ui, state::LauncherApp& app);
// `update` is this frame's copy of the offered launcher release.
void draw_launcher_update_banner(Ui& ui, state::LauncherApp& app, const catalog::Release& update, Colour accent,
                                 bool right_to_left);
// The layout used without the signed-channel flag.
void draw_launcher_update_banner_compact(Ui& ui, state::LauncherApp& app, const catalog::Release& update);
// "current → new".
[[nodiscard]] std::string launcher_version_change_text(std::string_view current, const catalog::Release& update);
void draw_notice_banner(Ui& ui, std::vector<std::string>& dismissed_notices, const state::Notice& notice,
                        Colour title, Colour body);

}  // namespace vakro::ui::frame
