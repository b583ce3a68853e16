#pragma once
// The banners: the unsigned test channel, a failed launcher update, the
// launcher update on offer and the announcements. Each draws its whole
// banner (frame and content) at the area's cursor, as wide as the area;
// the caller decides whether it shows and the space that follows it.
// Announcement texts and addresses are shown as plain text; addresses open
// only through the toolkit's link opener. Window thread only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "backend/messages.h"
#include "catalog/release.h"
#include "ui/state/banner_click.h"
#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/containers.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::frame {

// The content of the top panel "unsigned-test-channel".
void draw_unsigned_channel_banner(Ui& ui, const state::ViewContext& world);
// Nothing while `self_update_failure` is unset. Each returns what was
// clicked, for state::apply_banner_click.
[[nodiscard]] std::optional<state::BannerClick> draw_self_update_failure_banner(
    Ui& ui, const state::ViewContext& world, const state::LauncherApp& app);
// `update` is this frame's copy of the offered launcher release; the
// banner takes the palette's accent and reads in the interface's direction.
[[nodiscard]] std::optional<state::BannerClick> draw_launcher_update_banner(Ui& ui,
                                                                            const state::ViewContext& world,
                                                                            const state::LauncherApp& app,
                                                                            const catalog::Release& update);
// The layout used on the release-feed road: the whole banner, its pill and
// "… is available." line included.
[[nodiscard]] std::optional<state::BannerClick> draw_launcher_update_banner_compact(
    Ui& ui, const state::ViewContext& world, const state::LauncherApp& app, const catalog::Release& update);
// "current → new".
[[nodiscard]] std::string launcher_version_change_text(const state::ViewContext& world,
                                                       std::string_view current,
                                                       const catalog::Release& update);
// "Dismiss" adds the notice's key to `dismissed_notices`.
void draw_notice_banner(Ui& ui, const state::ViewContext& world, std::vector<std::string>& dismissed_notices,
                        const state::Notice& notice, Colour title, Colour body);
// The same over the settings' own set.
void draw_notice_banner(Ui& ui, const state::ViewContext& world, std::set<std::string>& dismissed_notices,
                        const state::Notice& notice, Colour title, Colour body);

// ---- the pure parts ----

inline constexpr std::size_t kMaxAnnouncementBanners = 3;
inline constexpr Colour kUnsignedChannelFill{150, 0, 0, 255};
inline constexpr float kLauncherProgressWidth = 220.0f;

// The announcements drawn this frame: in order, those not dismissed, at most three.
[[nodiscard]] std::vector<state::Notice> announcements_to_show(
    const std::vector<state::Notice>& announcements, const std::set<std::string>& dismissed);

// The frame of a banner tinted with `colour`: its fill at alpha 26 (dark)
// or 18 (light), a 1 px stroke at alpha 153, premultiplied.
[[nodiscard]] Frame tinted_banner_frame(Colour colour, bool dark);
// The frame of the top panel "unsigned-test-channel".
[[nodiscard]] Frame unsigned_channel_frame();

// Sizes in units of 1024: "1 KB" (at least), "5 MB", "2.5 GB".
[[nodiscard]] std::string launcher_size_text(std::uint64_t bytes);

// The status of the launcher's own update job: its text, the bar's
// fraction (none: indeterminate) and whether it can be cancelled.
struct LauncherProgressView {
  std::string text;
  std::optional<float> fraction;
  bool cancellable = false;
  bool operator==(const LauncherProgressView&) const = default;
};
[[nodiscard]] LauncherProgressView launcher_progress_view(const state::InstallProgress& progress);

// "Update to {target} failed", with the Windows Installer code when the report has one.
[[nodiscard]] std::string self_update_failure_title(const backend::events::SelfUpdateFailed& report);

// The address "Download" opens: the file of the release that suits this
// machine, else the release's page.
[[nodiscard]] std::string launcher_download_url(const state::ViewContext& world,
                                                const state::LauncherApp& app,
                                                const catalog::Release& update);

}  // namespace vakro::ui::frame
