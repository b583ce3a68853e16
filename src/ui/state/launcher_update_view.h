#pragma once
// What the launcher update dialog shows of an offered launcher release:
// its title, the version running now, its image, which first button it
// offers and the addresses its links open. Pure apart from reading the
// built-in record and this build's versions.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "catalog/brand.h"
#include "catalog/release.h"
#include "model/package_kind.h"
#include "model/platform_codes.h"
#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// Where the built-in logo is registered when the record carries none.
inline constexpr std::string_view kBuiltinLauncherLogoUri =
    "bytes://../../../assets/vakro-icons/vezuzorari.svg";

// The record's launcher icon, else the built-in logo under
// kBuiltinLauncherLogoUri (its bytes empty when the built-in record has none).
[[nodiscard]] const catalog::BrandIcon& launcher_logo(const catalog::Brand& brand);

// The launcher's own packages a machine of `platform` can install, in order.
[[nodiscard]] std::span<const model::PackageKind> launcher_package_kinds(model::PlatformOs platform);

enum class LauncherFirstButton : std::uint8_t {
  UpdateAndRestart,  // sends SelfUpdate and closes
  Download,          // opens `download` and closes
};

struct LauncherUpdateView {
  std::string version_label;
  std::string title;
  // None: no version row (the record's signed-channel flag is clear).
  std::optional<std::string> running_version;
  bool rtl = false;  // the version row runs from the right ("ar")
  const catalog::BrandIcon* image = nullptr;
  LauncherFirstButton first = LauncherFirstButton::Download;
  std::string first_label;
  std::string first_tooltip;  // empty: none
  std::string download;       // meaningful for Download
  std::string whats_new;      // the release's page

  bool operator==(const LauncherUpdateView&) const = default;
};

struct LauncherHostFacts {
  bool can_self_update = false;
  std::optional<model::PlatformOs> platform;  // none: no known platform
  model::PlatformArch arch = model::PlatformArch::X64;
};

// `running_version` is the version text of this build.
[[nodiscard]] LauncherUpdateView launcher_update_view(const ViewContext& world,
                                                      const catalog::Release& release,
                                                      const LauncherHostFacts& host,
                                                      std::string_view running_version);

// The address "Download" opens: the launcher's file for this machine, else
// the release's page.
[[nodiscard]] std::string launcher_download_address(const catalog::Brand& brand,
                                                    const catalog::Release& release,
                                                    std::optional<model::PlatformOs> platform,
                                                    model::PlatformArch arch);

// The launcher's builds in `release` for this machine: those kept with the
// offer when it is `release`, else picked now (a dialog may show an older offer).
[[nodiscard]] LauncherBuilds launcher_builds_of(const ViewContext& world, const LauncherApp& app,
                                                const catalog::Release& release);

// The running launcher's version text, as the About page words it.
[[nodiscard]] std::string running_launcher_version();

// The view of `release` for this host and this build.
[[nodiscard]] LauncherUpdateView launcher_update_view(const ViewContext& world, const LauncherApp& app,
                                                      const catalog::Release& release);

// What a click in the dialog asks for; either closes it. The painter opens
// the download itself, as a link would.
enum class LauncherUpdateClick : std::uint8_t { First, Later };

// The first button sends SelfUpdate when it updates in place.
void apply_launcher_update_click(const ViewContext& world, LauncherApp& app, const LauncherUpdateView& view,
                                 LauncherUpdateClick click);

}  // namespace vakro::ui::state
