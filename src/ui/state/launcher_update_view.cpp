/*
 * Turns an offered launcher release into the plain values the update dialog draws, and turns the
 * dialog's click back into a backend request. The app-based launcher_update_view builds on the
 * host-facts one: it calls it without a platform, then fills in the download address from the
 * builds kept in LauncherApp or picked afresh. Where something is missing there is a fallback: the
 * built-in logo for an icon, the release's page for a file. Opening an address stays with the
 * caller.
 */
#include "ui/state/launcher_update_view.h"

#include <array>

#include "catalog/code_host_release.h"
#include "catalog/launcher_identity.h"
#include "catalog/va_version.h"
#include "text/format.h"
#include "text/translate.h"
#include "ui/state/poll.h"
#include "ui/state/status_texts.h"

namespace vakro::ui::state {
namespace {

// The launcher itself ships for Linux only as these two.
constexpr std::array kLinuxKinds{model::PackageKind::AppImage, model::PackageKind::Deb};

// Built on the first call and kept until the program ends, so launcher_logo can hand out a
// reference and a view can keep a pointer to it.
const catalog::BrandIcon& builtin_logo() {
  static const catalog::BrandIcon logo = [] {
    catalog::BrandIcon icon;
    const catalog::Brand& builtin = catalog::builtin_brand();
    icon.id = builtin.launcher.id;
    icon.uri = std::string(kBuiltinLauncherLogoUri);
    if (builtin.launcher_icon) icon.bytes = builtin.launcher_icon->bytes;
    icon.built_in = true;
    return icon;
  }();
  return logo;
}

}  // namespace

// A brand's own icon is returned by reference, not copied, so a view that stores its address must
// not outlive that icon.
const catalog::BrandIcon& launcher_logo(const catalog::Brand& brand) {
  return brand.launcher_icon ? *brand.launcher_icon : builtin_logo();
}

// The Linux span points at a constant with static lifetime, so it stays valid after the return.
std::span<const model::PackageKind> launcher_package_kinds(model::PlatformOs platform) {
  return platform == model::PlatformOs::Linux ? std::span<const model::PackageKind>(kLinuxKinds)
                                              : platform_package_kinds(platform);
}

std::string launcher_download_address(const catalog::Brand& brand, const catalog::Release& release,
                                      std::optional<model::PlatformOs> platform, model::PlatformArch arch) {
  // Without a platform there is nothing to match files against, so the page stands in. The
  // app-based view relies on this early return.
  if (!platform) return release.html_url;
  const std::array prefixes{brand.launcher.id};
  const auto picked =
      catalog::pick_platform_asset(release, prefixes, *platform, arch, launcher_package_kinds(*platform));
  return picked ? picked->first.url : release.html_url;
}

LauncherBuilds launcher_builds_of(const ViewContext& world, const LauncherApp& app,
                                  const catalog::Release& release) {
  // The kept builds hold indexes into one release's asset list. Used with another release they
  // could name a different file, hence the check on both release and machine.
  if (app.launcher_builds.picked_for(release, app.build_machine())) return app.launcher_builds;
  const catalog::KnownProduct& launcher = world.record().launcher;
  return pick_launcher_builds(launcher.id, launcher.install_names, release, app.build_machine());
}

std::string running_launcher_version() {
  return catalog::display_version_with_build(catalog::kLauncherPackageVersion,
                                             catalog::launcher_build_version());
}

LauncherUpdateView launcher_update_view(const ViewContext& world, const catalog::Release& release,
                                        const LauncherHostFacts& host, std::string_view running_version) {
  const catalog::Brand& brand = world.record();
  LauncherUpdateView view;
  // The runtime_catalog flag decides two things together: the label's wording here and, below,
  // whether the running version is set at all.
  view.version_label = brand.runtime_catalog ? text::short_version_label(brand.launcher, release)
                                             : catalog::version_text(release);
  // The sentence is translated with its placeholder still in it and filled afterwards, since the
  // lookup needs the fixed source text.
  view.title = text::fill_placeholders(text::tr("Vakro Launcher {version} is available."),
                                       {{"version", view.version_label}});
  if (brand.runtime_catalog) view.running_version = std::string(running_version);
  view.rtl = world.right_to_left;
  view.image = &launcher_logo(brand);
  if (host.can_self_update) {
    view.first = LauncherFirstButton::UpdateAndRestart;
    view.first_label = text::tr("Update and restart");
    view.first_tooltip = text::tr("Downloads the new version, replaces this one and opens it again");
  } else {
    view.first = LauncherFirstButton::Download;
    view.first_label = text::tr("Download");
    view.download = launcher_download_address(brand, release, host.platform, host.arch);
  }
  view.whats_new = release.html_url;
  return view;
}

LauncherUpdateView launcher_update_view(const ViewContext& world, const LauncherApp& app,
                                        const catalog::Release& release) {
  // The host facts leave the address to the build kept with the offer.
  LauncherUpdateView view = launcher_update_view(
      world, release, {app.can_self_update, std::nullopt, app.platform_variant}, running_launcher_version());
  // The address set by the call above is only the release's page, so it is replaced here. With
  // three assets, a build index of 2 gives the third asset's address, while 3 or no index gives
  // the page again.
  if (view.first == LauncherFirstButton::Download) {
    const std::optional<std::size_t> build = launcher_builds_of(world, app, release).download;
    view.download = build && *build < release.assets.size() ? release.assets[*build].url : release.html_url;
  }
  return view;
}

void apply_launcher_update_click(const ViewContext& world, LauncherApp& app, const LauncherUpdateView& view,
                                 LauncherUpdateClick click) {
  // Tests the view that was drawn, not app.can_self_update, so the click does what its button
  // said. Later and Download send nothing.
  if (click == LauncherUpdateClick::First && view.first == LauncherFirstButton::UpdateAndRestart)
    send_request(world, app, backend::requests::SelfUpdate{});
}

}  // namespace vakro::ui::state
