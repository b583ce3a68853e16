/*
 * Builds the About page's texts and works out its size and animation from plain inputs, keeping no
 * state. Time passes through two steps: band_time turns two clock readings into an age, and
 * band_values turns that age into the picture's progress.
 */
#include "ui/state/about_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "catalog/launcher_identity.h"
#include "catalog/va_version.h"
#include "feed/url.h"
#include "identity/maker.h"
#include "text/format.h"
#include "text/translate.h"
#include "ui/state/about_state.h"

namespace vakro::ui::state {
namespace {

constexpr float kSideRoom = 80;

float unit(double value) {
  return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

float smoothstep(double value) {
  const double q = std::clamp(value, 0.0, 1.0);
  return static_cast<float>(q * q * (3 - 2 * q));
}

}  // namespace

std::string about_version_text() {
  return catalog::display_version_with_build(catalog::kLauncherPackageVersion,
                                             catalog::launcher_build_version());
}

std::string about_link_label(std::string_view website) {
  const std::optional<feed::Url> url = feed::parse_url(website);
  // An address can parse and still have no host, so both cases fall back to the given text.
  if (!url || url->host.empty()) return std::string(website);
  return url->host;
}

AboutView about_view(const ViewContext& world) {
  const catalog::Brand& brand = world.record();
  return AboutView{
      .rtl = world.right_to_left,
      .title = brand.launcher.display_name,
      .version = about_version_text(),
      .stage = std::string(text::tr("Alpha")),
      .released = std::string(text::tr("Released")),
      .date = std::string(catalog::kLauncherReleaseDate),
      .tagline = std::string(text::tr("Download, install and update every Vakro Desktop app")),
      .link_label = about_link_label(identity::kWebsite),
      .link_target = text::product_page_url(kLauncherProductId, world.code()),
      .notice = brand.notice,
  };
}

float about_page_width(float screen_width) {
  // The side room comes off before the cap: 500 gives 420, and from 660 upwards the width stays
  // 580.
  return std::min(std::max(screen_width - kSideRoom, 0.0f), kAboutMaxWidth);
}

float about_max_height(float screen_height) {
  return std::max(screen_height - kSideRoom, 0.0f);
}

double band_time(double now, double opened_at) {
  const double t = now - opened_at;
  return std::isfinite(t) && t > 0 ? t : 0.0;
}

BandValues band_values(double t, bool reduced) {
  if (reduced) return {.fade = 1, .outline = {1, 1, 1, 1}, .fill = {1, 1, 1, 1}, .angle = 0, .phase = 0.5f};
  // Repeats band_time's guard for direct callers, because fmod of an infinite age would give NaN.
  if (!std::isfinite(t) || t < 0) t = 0;
  BandValues values;
  values.fade = unit(t / 0.6);
  // Each part starts 0.1 s after the one before, and its fill begins as its outline completes. The
  // last part outlines from 0.3 to 1.2 s and fills until 1.75 s.
  for (std::size_t i = 0; i < 4; ++i) {
    const double delay = 0.1 * static_cast<double>(i);
    values.outline[i] = unit((t - delay) / 0.9);
    values.fill[i] = smoothstep((t - 0.9 - delay) / 0.55);
  }
  // A full turn takes 64 s and a phase 4 s. Wrapping in double before narrowing keeps the motion
  // smooth on a page left open for long.
  values.angle = static_cast<float>(2 * std::numbers::pi * std::fmod(t, 64.0) / 64.0);
  values.phase = static_cast<float>(std::fmod(t, 4.0) / 4.0);
  return values;
}

bool about_motion_reduced(const LauncherApp& app) {
  return app.settings.vakro.reduce_motion || app.motion_reduced;
}

bool about_repaints(bool about_view_shown, bool reduced) {
  return about_view_shown && !reduced;
}

}  // namespace vakro::ui::state
