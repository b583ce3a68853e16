#include "ui/frame/banners.h"

namespace vakro::ui::frame {

void draw_unsigned_channel_banner(Ui&) {}

void draw_self_update_failure_banner(Ui&, state::LauncherApp&) {}

void draw_launcher_update_banner(Ui&, state::LauncherApp&, const catalog::Release&, Colour, bool) {}

void draw_launcher_update_banner_compact(Ui&, state::LauncherApp&, const catalog::Release&) {}

std::string launcher_version_change_text(std::string_view current, const catalog::Release&) {
  return std::string(current);
}

void draw_notice_banner(Ui&, std::vector<std::string>&, const state::Notice&, Colour, Colour) {}

}  // namespace vakro::ui::frame
