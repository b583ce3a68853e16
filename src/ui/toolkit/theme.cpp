/*
 * Holds the toolkit's colours, text sizes and spacing and puts them together into styles.
 * Visuals::dark and Visuals::light are the base looks, and build_visuals lays a palette over one
 * of them. apply_theme installs a dark and a light style built this way, gives both the same
 * spacing and fonts, and records which is preferred. focus_ring_colour works on the finished
 * visuals and picks a ring colour that shows against a given fill.
 */
#include "ui/toolkit/theme.h"

#include "ui/toolkit/gui_context.h"

namespace vakro::ui {
namespace {

// Opaque unless an alpha is given: the dark palette's muted text has 153 of 255, or 60 percent.
constexpr Colour hex(std::uint32_t rgb, std::uint8_t alpha = 255) {
  return Colour::premultiplied(rgb, alpha);
}

// Starting sizes only: apply_style_edits replaces the whole map, so a change here does not show in
// a style that has been through it.
std::map<TextStyle, FontId> default_text_styles() {
  return {
      {TextStyle::Small, {9.0f, FontFamily::proportional()}},
      {TextStyle::Body, {12.5f, FontFamily::proportional()}},
      {TextStyle::Monospace, {12.0f, FontFamily::monospace()}},
      {TextStyle::Button, {12.5f, FontFamily::proportional()}},
      {TextStyle::Heading, {18.0f, FontFamily::proportional()}},
  };
}

}  // namespace

// The muted and faint texts and both borders are translucent, so how they look depends on what
// lies beneath. The dark flag picks the base look, the shadow's strength and the order of the ring
// colours in build_visuals.
const ThemePalette kDarkPalette{
    .background = hex(0x121316),
    .surface = hex(0x060607),
    .text = hex(0xF2F1EE),
    .text_strong = hex(0xFFFFFF),
    .text_muted = hex(0x91918F, 153),
    .text_faint = hex(0x5C5C5B, 97),
    .border = hex(0x242423, 38),
    .border_strong = hex(0x61605F, 102),
    .accent = hex(0x2D81FF),
    .link = hex(0x74AAFF),
    .primary_fill = hex(0xFFFFFF),
    .on_primary = hex(0x0B0B0C),
    .teal = hex(0x3FD6B8),
    .warning = hex(0xFFC14D),
    .danger = hex(0xFF6259),
    .dark = true,
};

// The accent is the same as in the dark palette, but the link colour is darker than it here and
// lighter than it there, to stand out from the background.
const ThemePalette kLightPalette{
    .background = hex(0xF2F1EE),
    .surface = hex(0xE9E8E4),
    .text = hex(0x101014),
    .text_strong = hex(0x000000),
    .text_muted = hex(0x0A0A0C, 158),
    .text_faint = hex(0x070708, 107),
    .border = hex(0x030303, 41),
    .border_strong = hex(0x060608, 102),
    .accent = hex(0x2D81FF),
    .link = hex(0x1659C4),
    .primary_fill = hex(0x101014),
    .on_primary = hex(0xF2F1EE),
    .teal = hex(0x0A7563),
    .warning = hex(0x8A5800),
    .danger = hex(0xB3261E),
    .dark = false,
};

// The braced values are matched to members by position, so reordering the members of those structs
// changes the look, and may do so without a compile error.
Visuals Visuals::dark() {
  Visuals v;
  v.dark_mode = true;
  v.noninteractive = {hex(0x1B1B1B), hex(0x1B1B1B), {1, hex(0x3C3C3C)}, 2, {1, hex(0x8C8C8C)}, 0};
  v.inactive = {hex(0x3C3C3C), hex(0x3C3C3C), {0, {}}, 2, {1, hex(0xB4B4B4)}, 0};
  v.hovered = {hex(0x464646), hex(0x464646), {1, hex(0x969696)}, 3, {1.5f, hex(0xF0F0F0)}, 1};
  v.active = {hex(0x373737), hex(0x373737), {1, hex(0xFFFFFF)}, 2, {2, hex(0xFFFFFF)}, 1};
  v.open = {hex(0x2D2D2D), hex(0x1B1B1B), {1, hex(0x3C3C3C)}, 2, {1, hex(0xD2D2D2)}, 0};
  v.selection = {hex(0x005C80), {1, hex(0xC0DEFF)}};
  v.hyperlink_colour = hex(0x5AAAFF);
  v.faint_bg_colour = hex(0x050505);
  v.extreme_bg_colour = hex(0x0A0A0A);
  v.code_bg_colour = hex(0x404040);
  v.warn_fg_colour = hex(0xFF8F00);
  v.error_fg_colour = hex(0xFF0000);
  v.window_rounding = 6;
  v.window_shadow = {{10, 20}, 15, 0, Colour::black_alpha(96)};
  v.window_fill = hex(0x1B1B1B);
  v.window_stroke = {1, hex(0x3C3C3C)};
  v.menu_rounding = 6;
  v.panel_fill = hex(0x1B1B1B);
  v.popup_shadow = {{6, 10}, 8, 0, Colour::black_alpha(96)};
  // Each colour is lighter than the one before; in the light look each is darker, so the steps
  // move away from the panel in both.
  v.scroll_bar = {hex(0x0A0A0A), hex(0x5A5A5A), hex(0x8C8C8C), hex(0xC8C8C8)};
  v.focus_ring = {hex(0x5AAAFF), hex(0xC0DEFF), Colour::white(), hex(0x000000)};
  return v;
}

Visuals Visuals::light() {
  Visuals v;
  v.dark_mode = false;
  v.noninteractive = {hex(0xF8F8F8), hex(0xF8F8F8), {1, hex(0xBEBEBE)}, 2, {1, hex(0x505050)}, 0};
  v.inactive = {hex(0xE6E6E6), hex(0xE6E6E6), {0, {}}, 2, {1, hex(0x3C3C3C)}, 0};
  v.hovered = {hex(0xDCDCDC), hex(0xDCDCDC), {1, hex(0x696969)}, 3, {1.5f, hex(0x000000)}, 1};
  v.active = {hex(0xA5A5A5), hex(0xA5A5A5), {1, hex(0x000000)}, 2, {2, hex(0x000000)}, 1};
  v.open = {hex(0xDCDCDC), hex(0xDCDCDC), {1, hex(0xA0A0A0)}, 2, {1, hex(0x000000)}, 0};
  v.selection = {hex(0x90D1FF), {1, hex(0x00538A)}};
  v.hyperlink_colour = hex(0x009BFF);
  v.faint_bg_colour = hex(0xF8F8F8);
  v.extreme_bg_colour = hex(0xFFFFFF);
  v.code_bg_colour = hex(0xE6E6E6);
  v.warn_fg_colour = hex(0xFF6400);
  v.error_fg_colour = hex(0xFF0000);
  v.window_rounding = 6;
  v.window_shadow = {{10, 20}, 15, 0, Colour::black_alpha(25)};
  v.window_fill = hex(0xF8F8F8);
  v.window_stroke = {1, hex(0xBEBEBE)};
  v.menu_rounding = 6;
  v.panel_fill = hex(0xF8F8F8);
  v.popup_shadow = {{6, 10}, 8, 0, Colour::black_alpha(25)};
  v.scroll_bar = {hex(0xF0F0F0), hex(0xA8A8A8), hex(0x787878), hex(0x484848)};
  v.focus_ring = {hex(0x00538A), hex(0x009BFF), hex(0x000000), Colour::white()};
  return v;
}

Style Style::dark() {
  return {default_text_styles(), {}, Visuals::dark()};
}

Style Style::light() {
  return {default_text_styles(), {}, Visuals::light()};
}

// A style missing from the map gives a default FontId; the lookup adds no entry.
FontId Style::font(TextStyle style) const {
  const auto found = text_styles.find(style);
  return found != text_styles.end() ? found->second : FontId{};
}

Visuals build_visuals(const ThemePalette& p) {
  // The base supplies what is not set below, such as dark_mode. The other looks are replaced
  // whole, while noninteractive is edited member by member and keeps its last value.
  Visuals v = p.dark ? Visuals::dark() : Visuals::light();
  v.override_text_colour = p.text;
  v.text_edit_bg_colour = p.surface;
  v.noninteractive.bg_fill = p.background;
  v.noninteractive.weak_bg_fill = p.background;
  v.noninteractive.bg_stroke = {1.0f, p.border};
  v.noninteractive.fg_stroke = {1.0f, p.text_muted};
  v.noninteractive.rounding = 0;
  v.inactive = {p.background, p.background, {1.0f, p.border}, 0, {1.0f, p.text}, 0};
  // One look for hovered, active and open, so these three cannot be told apart by it. The strokes
  // are as wide as the inactive one, so a border changes colour under the pointer but not
  // thickness.
  const WidgetVisuals lit{p.surface, p.surface, {1.0f, p.border_strong}, 0, {1.0f, p.text_strong}, 0};
  v.hovered = lit;
  v.active = lit;
  v.open = lit;
  // Black shows less against a dark background, so the shadow there is far stronger: 140 of 255
  // against 36.
  const Shadow shadow{{0, 8}, 24, 0, Colour::black_alpha(p.dark ? 140 : 36)};
  v.window_shadow = shadow;
  v.popup_shadow = shadow;
  v.window_stroke = {1.0f, p.border_strong};
  v.selection = {p.accent, {1.0f, Colour::white()}};
  v.hyperlink_colour = p.link;
  v.faint_bg_colour = p.surface;
  v.extreme_bg_colour = p.surface;
  v.code_bg_colour = p.surface;
  v.warn_fg_colour = p.warning;
  v.error_fg_colour = p.danger;
  v.window_rounding = 0;
  v.menu_rounding = 0;
  v.window_fill = p.background;
  v.panel_fill = p.background;
  // No widget fill: the handle must stand out from the panel it lies on.
  v.scroll_bar = {p.surface, p.border_strong, p.text_muted, p.text};
  // The accent blue on the dark fills and on white; the darker link blue on
  // the light ones; black or white where a fill is blue itself.
  const Colour black = hex(0x000000);
  // The order is a preference: focus_ring_colour takes the first that contrasts enough, so the
  // blues come before black and white.
  v.focus_ring = p.dark ? std::array{p.accent, p.link, Colour::white(), black}
                        : std::array{p.link, p.accent, black, Colour::white()};
  return v;
}

Colour focus_ring_colour(const Visuals& visuals, std::optional<Colour> fill) {
  // A fill may be translucent, so it is laid over the panel first and the contrast is taken
  // against the colour actually seen. Without a fill that is the panel's own.
  const Colour under = composite(fill.value_or(visuals.panel_fill), visuals.panel_fill);
  Colour best = visuals.focus_ring.front();
  double best_contrast = 0;
  for (const Colour candidate : visuals.focus_ring) {
    const double contrast = contrast_ratio(candidate, under);
    // The first to reach the threshold wins, even if a later one contrasts more. Were the
    // threshold 3 and the contrasts 2.1, 3.4 and 9, the second would be taken.
    if (contrast >= kFocusRingContrast) return candidate;
    // Remembers the strongest so far for when none reaches the threshold; on a tie the earlier one
    // stays.
    if (contrast > best_contrast) {
      best = candidate;
      best_contrast = contrast;
    }
  }
  return best;
}

// Sets fixed values rather than adjusting the old ones, so applying it twice changes nothing more.
// Spacing members not named here keep their values, but the text styles are replaced as a whole: a
// style left out of this list would lose its font.
void apply_style_edits(Style& style) {
  style.spacing.item_spacing = {8, 6};
  style.spacing.button_padding = {12, 6};
  style.spacing.interact_size.y = 34;
  style.spacing.window_margin = 4;
  style.spacing.menu_margin = 4;
  style.spacing.icon_spacing = 10;
  style.text_styles = {
      {TextStyle::Small, {12.0f, FontFamily::proportional()}},
      {TextStyle::Body, {14.0f, FontFamily::proportional()}},
      {TextStyle::Monospace, {13.0f, FontFamily::monospace()}},
      {TextStyle::Button, {13.5f, FontFamily::named("medium")}},
      {TextStyle::Heading, {24.0f, FontFamily::named("display")}},
  };
}

void apply_theme(GuiContext& context, settings::ThemeChoice choice) {
  context.edit_styles([&](Style& dark, Style& light, ThemePreference& preference) {
    // Both styles are rebuilt whatever the choice, which only sets the preference; following the
    // system then has either one ready.
    dark.visuals = build_visuals(kDarkPalette);
    light.visuals = build_visuals(kLightPalette);
    // Any choice other than Dark or Light follows the system.
    preference = choice == settings::ThemeChoice::Dark    ? ThemePreference::Dark
                 : choice == settings::ThemeChoice::Light ? ThemePreference::Light
                                                          : ThemePreference::FollowSystem;
    apply_style_edits(dark);
    apply_style_edits(light);
  });
}

}  // namespace vakro::ui
