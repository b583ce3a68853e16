#pragma once
// The About page's texts, its size and its band's timing. Pure.
#include <array>
#include <string>
#include <string_view>

#include "catalog/brand.h"
#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// What the About view shows, in the context's interface language.
struct AboutView {
  bool rtl = false;  // the interface is Arabic
  std::string title;
  std::string version;
  std::string stage;
  std::string released;
  std::string date;
  std::string tagline;
  std::string link_label;
  std::string link_target;
  std::string notice;
};
inline constexpr std::string_view kAboutSeparator = "·";
[[nodiscard]] AboutView about_view(const ViewContext& world);

// "0.4.1 r10" for this build.
[[nodiscard]] std::string about_version_text();
// The web site's host; the whole text when it does not parse as an address.
[[nodiscard]] std::string about_link_label(std::string_view website);

inline constexpr float kAboutMaxWidth = 580;
// The page's width and greatest height in a content area of that size.
[[nodiscard]] float about_page_width(float screen_width);
[[nodiscard]] float about_max_height(float screen_height);

// How far the band's picture has come, each in 0..1 but the angle (radians).
struct BandValues {
  float fade = 0;
  std::array<float, 4> outline{};
  std::array<float, 4> fill{};
  float angle = 0;
  float phase = 0;
  bool operator==(const BandValues&) const = default;
};
// Seconds since the page opened; 0 when that is negative or not finite.
[[nodiscard]] double band_time(double now, double opened_at);
// Reduced motion shows the final picture at once.
[[nodiscard]] BandValues band_values(double t, bool reduced);

// The settings' own switch or the desktop's preference.
[[nodiscard]] bool about_motion_reduced(const LauncherApp& app);
// Only the About view itself animates, and only while motion is allowed.
[[nodiscard]] bool about_repaints(bool about_view_shown, bool reduced);

}  // namespace vakro::ui::state
