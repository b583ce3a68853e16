#pragma once
// The footer status bar: on the left where update checking stands and how
// long the release-information service still holds requests back, on the
// right the maker's links, social icons and, with room, the platform the
// launcher serves. It reads the window state only; a link click opens the
// browser. Main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalog/brand.h"
#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::frame {

void draw_footer(Ui& ui, const state::ViewContext& world, const state::LauncherApp& app);

// ---- the pure parts ----

// The left-hand text, on the context's road and at its Unix clock.
[[nodiscard]] std::string footer_status_text(const state::ViewContext& world, const state::LauncherApp& app);

// Whole minutes until the limit ends, at least 1; none once it has ended.
[[nodiscard]] std::optional<std::int64_t> rate_limit_minutes(std::optional<std::int64_t> until,
                                                             std::int64_t now);
struct RateLimitTexts {
  std::string long_text;
  std::string short_text;
  bool operator==(const RateLimitTexts&) const = default;
};
[[nodiscard]] std::optional<RateLimitTexts> rate_limit_texts(std::optional<std::int64_t> until,
                                                             std::int64_t now);

[[nodiscard]] std::string footer_platform_text(const state::LauncherApp& app);

struct FooterLink {
  std::string label;  // translated
  std::string url;
  bool operator==(const FooterLink&) const = default;
};
// Community chat, code hosting and website, each when the record has it.
[[nodiscard]] std::vector<FooterLink> footer_links(const catalog::Brand& brand);

// Whether the platform text still leaves the status 300 px.
[[nodiscard]] bool platform_text_fits(float available, std::size_t social_links, float links_width,
                                      float item_spacing, float platform_width);

}  // namespace vakro::ui::frame
