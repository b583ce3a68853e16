/*
 * Composes the footer's texts from the launcher state and lays them out in one row. The text
 * functions and the fit test take what they need as arguments and keep nothing between calls,
 * while draw_footer measures and paints. It measures the links and the platform text first,
 * decides whether the platform text may show, then places the right-hand group from the right edge
 * inwards. The status text and the rate-limit note get the rectangle that is left, so that
 * rectangle has to be read after the right-hand group is placed.
 */
#include "ui/frame/footer.h"

#include <algorithm>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "catalog/catalog_lookup.h"
#include "text/format.h"
#include "text/translate.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/progress_chips.h"
#include "ui/widgets/text_block.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui::frame {
namespace {

constexpr std::string_view kFeedServiceName = "Vakro API";
constexpr std::string_view kReleasePageName = "GitHub";
constexpr std::string_view kArrow = " \u2197";
constexpr float kLinkGap = 16;
constexpr float kSocialIconSize = 13;
// Room platform_text_fits counts for each social icon before any is laid out. It is wider than the
// drawn icon size, so a larger kSocialIconSize needs a larger value here too.
constexpr float kSocialWidth = 21;
constexpr float kStatusMinimum = 300;

FontId caption_font() {
  return {11.0f, FontFamily::named("mono")};
}
FontId rate_font() {
  return {12.0f, FontFamily::proportional()};
}

// Measures through the same shared text blocks that rate_label paints from, so the rate text takes
// the width that was reserved for it.
float text_width(GuiContext& context, std::string_view text, const FontId& font) {
  return SharedTextBlocks(context).get(text, TextFormat::of(font))->size.x;
}

// Walks the rows and notes which sources delivered a usable release state. A row with no state yet
// or with a ReleaseError is skipped, so a source that only failed is not named. One good row from
// each source gives both names joined; no good row at all gives the time alone.
std::string release_feed_status(const state::LauncherApp& app, std::int64_t last_check, std::int64_t now) {
  bool service = false;
  bool release_page = false;
  for (const state::AppRow& row : app.apps) {
    if (!row.release_state || std::holds_alternative<backend::ReleaseError>(*row.release_state)) continue;
    service = service || row.release_source == state::ReleaseSource::FeedService;
    release_page = release_page || row.release_source == state::ReleaseSource::ReleasePage;
  }
  const std::string ago = text::format_relative_time(last_check, now);
  std::string sources;
  if (service && release_page) {
    // The joining word goes through the translation as well, so a language can choose its own
    // conjunction and order.
    sources =
        text::fill_placeholders(text::tr("{a} and {b}"), {{"a", kFeedServiceName}, {"b", kReleasePageName}});
  } else if (service) {
    sources = kFeedServiceName;
  } else if (release_page) {
    sources = kReleasePageName;
  }
  if (sources.empty()) return text::fill_placeholders(text::tr("Checked {ago}"), {{"ago", ago}});
  return text::fill_placeholders(text::tr("Checked {ago} · using {sources}"),
                                 {{"ago", ago}, {"sources", sources}});
}

// The rate-limit text at the footer's 12 px: its own width and the item spacing.
float rate_width(GuiContext& context, std::string_view text, float spacing) {
  return text_width(context, text, rate_font()) + spacing;
}

// The widget is described by the text it shows. The tooltip appears only when that is the short
// form, since it would otherwise repeat the label.
void rate_label(Ui& ui, const std::string& shown, const std::string& long_text, Colour colour) {
  GuiContext& context = ui.context();
  const SharedTextBlock block = SharedTextBlocks(context).get(shown, TextFormat::of(rate_font()));
  const auto [rect, response] = allocate_widget(ui, block->size, Sense::hover(), shown);
  ui.painter().text(rect.min, *block, colour);
  describe(response, WidgetType::Label, shown, true);
  if (shown != long_text) show_tooltip(response, long_text);
}

}  // namespace

std::string footer_status_text(const state::ViewContext& world, const state::LauncherApp& app) {
  const bool signed_channel = world.signed_channel();
  const std::int64_t now = world.clock.unix_now;
  // A running check comes first and hides the time of the previous one. The test for a missing
  // last_check has to stay above both uses of its value.
  if (app.check_running) return std::string(text::tr(signed_channel ? "Checking…" : "Checking for updates…"));
  const std::optional<std::int64_t>& last_check = app.settings.last_check;
  if (!last_check) return std::string(text::tr("Not checked yet"));
  if (signed_channel) {
    return text::fill_placeholders(text::tr("Last check {time}"),
                                   {{"time", text::format_local_time(*last_check)}});
  }
  return release_feed_status(app, *last_check, now);
}

// A limit that ends exactly now counts as over. The division rounds down, so 150 seconds give 2
// minutes; 59 seconds give 0, which is raised to 1 so that a limit still in force does not read as
// 0 min.
std::optional<std::int64_t> rate_limit_minutes(std::optional<std::int64_t> until, std::int64_t now) {
  if (!until || *until <= now) return std::nullopt;
  // Both are Unix seconds; the difference is positive here and cannot overflow
  // for any time a clock reports.
  return std::max<std::int64_t>(1, (*until - now) / 60);
}

// Both lengths are built from one minute count, so they cannot disagree. The result is empty
// exactly when rate_limit_minutes is, and draw_footer takes that as having no note to show.
std::optional<RateLimitTexts> rate_limit_texts(std::optional<std::int64_t> until, std::int64_t now) {
  const std::optional<std::int64_t> minutes = rate_limit_minutes(until, now);
  if (!minutes) return std::nullopt;
  const std::string count = fmt::format("{}", *minutes);
  return RateLimitTexts{
      "\u00B7 " + text::fill_placeholders(
                      text::tr("GitHub's hourly limit was reached; full details return in {min} min"),
                      {{"min", count}}),
      "\u00B7 " + text::fill_placeholders(text::tr("GitHub limit hit; back in {min} min"), {{"min", count}}),
  };
}

std::string footer_platform_text(const state::LauncherApp& app) {
  // Without an index there is no platform to name, and the index is dereferenced just below.
  if (!app.platform_index) return std::string(text::tr("No downloads for this system"));
  const std::string platform = catalog::platform_label(*app.platform_index, app.platform_variant);
  return text::fill_placeholders(
      text::tr(app.can_install ? "Installing for {platform}" : "Downloads for {platform}"),
      {{"platform", platform}});
}

// The order here is the drawing order. draw_footer places from the right, so the first link
// present ends up rightmost.
std::vector<FooterLink> footer_links(const catalog::Brand& brand) {
  std::vector<FooterLink> links;
  if (brand.discord_link) links.push_back({std::string(text::tr("Discord")), *brand.discord_link});
  if (brand.code_host_link) links.push_back({std::string(text::tr("GitHub")), *brand.code_host_link});
  if (!brand.website.empty()) links.push_back({std::string(text::tr("Website")), brand.website});
  return links;
}

// Subtracts everything else on the row from the available width and compares the rest with the
// status minimum. With 1000 available, 2 icons, links of 200, a spacing of 8 and a platform width
// of 150, the rest is 1000 - 42 - 12 - 200 - 16 - 24 - 150 = 556, which fits; with 700 available
// it is 256, and the platform text is left out.
bool platform_text_fits(float available, std::size_t social_links, float links_width, float item_spacing,
                        float platform_width) {
  const float social = kSocialWidth * static_cast<float>(social_links);
  return available - social - 12 - links_width - kLinkGap - 3 * item_spacing - platform_width >=
         kStatusMinimum;
}

void draw_footer(Ui& ui, const state::ViewContext& world, const state::LauncherApp& app) {
  GuiContext& context = ui.context();
  const ThemePalette& colours = world.palette();
  const catalog::Brand& brand = world.record();
  const bool signed_channel = world.signed_channel();
  const std::int64_t now = world.clock.unix_now;
  const float spacing = ui.style().spacing.item_spacing.x;

  const std::vector<FooterLink> links = footer_links(brand);
  float links_width = 0;
  for (const FooterLink& link : links)
    links_width += text_width(context, link.label + std::string(kArrow), caption_font());
  // Gaps stand between links only. The test also keeps size() - 1 from wrapping round when there
  // are no links.
  if (links.size() > 1) links_width += kLinkGap * static_cast<float>(links.size() - 1);
  const std::string platform = footer_platform_text(app);
  // The gap placed beside the platform text and one item spacing are counted in its width, so the
  // fit test has no separate term for them.
  const float platform_width = text_width(context, platform, caption_font()) + kLinkGap + spacing;
  const bool show_platform = platform_text_fits(ui.available_size().x, brand.social_links.size(), links_width,
                                                spacing, platform_width);

  // The right-hand group, placed from the right edge leftwards.
  Ui row = ui.child(ui.available_rect(), Direction::RightToLeft, "footer-row");
  row.set_layout({CrossAlign::Center, std::nullopt});
  // What is placed first stands outermost: the platform text if it fits, then the icons, then the
  // links.
  if (show_platform) {
    ellipsized_bidi_label(row, platform, world.channel_rtl(), colours.text_faint);
    row.add_space(kLinkGap);
  }
  {
    Ui social = row.child(row.available_rect(), Direction::RightToLeft, "footer-social");
    social.set_layout({CrossAlign::Center, 0.0f});
    social_links_row(social, kSocialIconSize, brand.social_links);
    // The icons are drawn in a child Ui, so the row learns of their width only through this
    // allocation; without it the links would be laid over them. When no icon was placed, nothing
    // is reserved.
    if (social.placed_any()) row.allocate_exact_size({social.min_rect().width(), 0}, Sense::hover());
  }
  row.add_space(12);
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (i > 0) row.add_space(kLinkGap);
    ellipsized_bidi_label(row, links[i].label, world.channel_rtl(), colours.text_muted, kUnlimitedWidth,
                          links[i].url);
  }
  row.add_space(kLinkGap);

  // The status fills what is left, read from the left.
  const Rect left = row.available_rect();
  Ui status = ui.child(left, Direction::LeftToRight, "footer-status");
  status.set_layout({CrossAlign::Center, std::nullopt});
  const float area = left.width();
  const std::optional<RateLimitTexts> rate = rate_limit_texts(app.rate_limited_until, now);
  const std::string* rate_shown = nullptr;
  float rate_taken = 0;
  if (rate) {
    rate_taken = rate_width(context, rate->long_text, spacing);
    rate_shown = &rate->long_text;
    // The long form may take at most 70% of the area. In an area of 600 the bound is 420, so a
    // long text of 450 gives way to the short one.
    if (rate_taken > 0.7f * area) {
      rate_shown = &rate->short_text;
      rate_taken = rate_width(context, rate->short_text, spacing);
    }
  }
  // The status gets what the rate text leaves, but at least 30% of the area. In an area of 600, a
  // rate text of 180 leaves it 420, and one of 500 still leaves it 180.
  ellipsized_bidi_label(status, footer_status_text(world, app), world.channel_rtl(),
                        signed_channel ? colours.text : colours.text_faint,
                        std::max(area - rate_taken, 0.3f * area));
  if (rate_shown != nullptr) rate_label(status, *rate_shown, rate->long_text, colours.warning);
}

}  // namespace vakro::ui::frame
