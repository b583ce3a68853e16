/*
 * Draws a labelled progress bar, a row of social link icons and a strip of selectable chips with
 * counts. The geometry, the colours and the spoken labels come from functions that touch no
 * interface, and the drawing functions lay out, paint, handle the pointer and describe each widget
 * for accessibility. Nothing is remembered between passes: the sweep follows the input time, and
 * the selected chip lives with the caller.
 */
#include "ui/widgets/progress_chips.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "social_icons.h"
#include "text/translate.h"
#include "ui/widgets/area.h"
#include "ui/widgets/text_block.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui {
namespace {

constexpr float kChipHeight = 34.0f;
constexpr float kChipPadding = 12.0f;
constexpr float kCountGap = 8.0f;
constexpr float kMonoSize = 11.0f;
constexpr float kMonoSpacing = 1.65f;
constexpr float kProgressLabelSize = 12.0f;
constexpr float kProgressLabelCentre = 9.0f;
constexpr double kSweepsPerSecond = 0.8;
// A share of the track's width, not points.
constexpr float kSweepLength = 0.3f;
constexpr float kIconMargin = 4.0f;

struct IconName {
  std::string_view name;
  std::string_view file;
};
constexpr std::array<IconName, 5> kIcons{{{"X", "x.svg"},
                                          {"Instagram", "instagram.svg"},
                                          {"YouTube", "youtube.svg"},
                                          {"LinkedIn", "linkedin.svg"},
                                          {"TikTok", "tiktok.svg"}}};
// In the same order as kIcons, since social_icon uses one index for both; an icon added to one
// needs its entry at the same place in the other.
constexpr std::array<std::string_view, 5> kIconUris{
    "bytes://../../../assets/social/x.svg", "bytes://../../../assets/social/instagram.svg",
    "bytes://../../../assets/social/youtube.svg", "bytes://../../../assets/social/linkedin.svg",
    "bytes://../../../assets/social/tiktok.svg"};

SharedTextBlock mono(GuiContext& context, std::string_view text) {
  static const FontFamily family = FontFamily::named("mono");
  return layout_text_block(context, text, kMonoSize, family, kMonoSpacing);
}

void paint_left_centred(const Painter& painter, float left, float centre_y, const TextBlock& block,
                        Colour colour) {
  if (!block.text.empty()) painter.text({left, centre_y - block.size.y / 2}, block, colour);
}

}  // namespace

// The part of the current sweep already done, from 0 up to but not including 1. At 2 seconds there
// have been 1.6 sweeps, so the phase is 0.6; a full sweep takes 1.25 seconds.
double sweep_phase(double input_time) {
  const double sweeps = input_time * kSweepsPerSecond;
  return sweeps - std::floor(sweeps);
}

std::vector<Rect> progress_fill(const Rect& track, std::optional<float> fraction, double phase) {
  const float left = track.min.x;
  const float width = track.width();
  std::vector<Rect> pieces;
  // Cuts a piece to the track and drops it when nothing is left, so a fraction of 0 gives no
  // pieces.
  auto fill = [&](float from, float to) {
    from = std::max(from, left);
    to = std::min(to, left + width);
    if (to > from) pieces.push_back({{from, track.min.y}, {to, track.max.y}});
  };
  if (fraction) {
    // NaN counts as nothing done.
    const float done = std::isnan(*fraction) ? 0.0f : std::clamp(*fraction, 0.0f, 1.0f);
    fill(left, left + done * width);
  } else {
    // On a track from 0 to 100 at phase 0.9, the first piece is 90 to 120, cut to 90 to 100, and
    // the second is -10 to 20, cut to 0 to 20. At phase 0.2 the second lies wholly outside and is
    // dropped.
    const float start = left + static_cast<float>(phase) * width;
    const float length = kSweepLength * width;
    fill(start, start + length);
    // The part that has left on the right comes back in on the left.
    fill(start - width, start - width + length);
  }
  return pieces;
}

void progress_bar(Ui& ui, std::optional<float> fraction, std::string_view label, Colour fill, float width) {
  GuiContext& context = ui.context();
  const ThemePalette& p = palette(context);
  const auto [rect, allocated] = allocate_widget(ui, {width, kProgressBarHeight}, Sense::hover(), label);
  const Painter painter = ui.painter();
  // The track takes the bottom of the allocated height, which leaves the space above it for the
  // label.
  const Rect track{{rect.min.x, rect.max.y - kProgressTrackHeight}, {rect.min.x + width, rect.max.y}};
  painter.rect_filled(track, 0, p.border);
  for (const Rect& piece : progress_fill(track, fraction, sweep_phase(context.input_time()))) {
    painter.rect_filled(piece, 0, fill);
  }
  // The sweep moves only when a new pass is drawn, so an unknown fraction keeps asking for one. A
  // known fraction needs no such repaint.
  if (!fraction) context.request_repaint();
  static const FontFamily medium = FontFamily::named("medium");
  const SharedTextBlock text = layout_text_block(context, label, kProgressLabelSize, medium, 0);
  paint_left_centred(painter, rect.min.x, rect.min.y + kProgressLabelCentre, *text, p.text_muted);
  const Response response = ui.interact(rect, ui.id().with("progress").with(label), Sense::hover());
  // The toolkit's record has no progress type of its own.
  describe(response, WidgetType::Other, std::string(label), true);
}

// The name must match exactly, case included. An unknown name and an icon without bytes both give
// nothing.
std::optional<SocialIcon> social_icon(std::string_view name) {
  for (std::size_t i = 0; i < kIcons.size(); ++i) {
    if (kIcons[i].name != name) continue;
    const auto bytes = social_icons::find(kIcons[i].file);
    if (!bytes) return std::nullopt;
    return SocialIcon{kIconUris[i], *bytes};
  }
  return std::nullopt;
}

void social_links_row(Ui& ui, float icon_size, std::span<const catalog::SocialLink> links) {
  GuiContext& context = ui.context();
  const ThemePalette& p = palette(context);
  const bool reversed = prefers_rtl(ui);
  for (std::size_t n = 0; n < links.size(); ++n) {
    // Counted from the end when reversed: of three links, the first step takes index 2.
    const catalog::SocialLink& link = links[reversed ? links.size() - 1 - n : n];
    const std::optional<SocialIcon> icon = social_icon(link.name);
    // Skipped before any space is allocated, so a link without an icon leaves no gap.
    if (!icon) continue;
    const float side = icon_size + 2 * kIconMargin;
    const auto [rect, response] = allocate_widget(ui, {side, side}, Sense::clicks(), link.url);
    // The picture is requested in screen pixels to stay sharp: 16 points at 2 pixels per point ask
    // for 32. The clickable square is 24 points, and shrinking it by the margin gives the 16 back.
    const float pixels = icon_size * context.pixels_per_point();
    const ImageEntry& image =
        context.images().load(icon->uri, icon->bytes, Vec2{pixels, pixels}, PictureOrigin::Ours);
    // Until the picture is ready only the drawing is missing; the square keeps its place, tooltip
    // and click.
    if (image.state == ImageState::Ready) {
      ui.painter().image(image.texture, rect.shrink(kIconMargin), {{0, 0}, {1, 1}},
                         response.hovered ? p.text_strong : p.text_faint);
    }
    describe(response, WidgetType::Link, link.name, true);
    show_tooltip(response, text::fill_placeholders(text::tr("Vakro on {name}"), {{"name", link.name}}));
    response.on_hover_cursor(CursorIcon::PointingHand);
    if (response.clicked) open_link(context, link.url);
  }
}

// Selection wins over hovering, so a selected chip does not change under the pointer. An empty
// fill means that nothing is painted behind the text.
ChipLook chip_look(const SegmentChip& chip, bool selected, bool hovered, const ThemePalette& p) {
  ChipLook look;
  if (selected) {
    look = {p.primary_fill, p.on_primary, std::nullopt};
  } else if (hovered) {
    look = {p.surface, p.text_strong, std::nullopt};
  } else {
    look = {std::nullopt, p.text_muted, std::nullopt};
  }
  // Tone 2 means no count at all, and `count` stays empty. Tone 1 uses the chip's own colour, but
  // only for a count other than 0; a selected chip ignores the tone and scales its text colour.
  if (chip.count_tone != 2) {
    if (selected) {
      look.count = scale_colour(p.on_primary, kChipCountFactor);
    } else {
      look.count = chip.count_tone == 1 && chip.count != 0 ? chip.count_colour : p.text_faint;
    }
  }
  return look;
}

// A label of 40 and a count of 10 give 40 + 24 + 10 + 8 = 82; without a count it is 64.
float chip_width(float label_width, std::optional<float> count_width) {
  return label_width + 2 * kChipPadding + (count_width ? *count_width + kCountGap : 0.0f);
}

std::string chip_accessibility_label(const SegmentChip& chip) {
  if (chip.count_tone == 2) return chip.label;
  return chip.label + " " + std::to_string(chip.count);
}

// Measures all chips first, because the row is allocated as one widget and needs the total width.
// `changed` is only ever set here, so the caller must clear it beforehand.
void segmented_chips(Ui& ui, std::span<const SegmentChip> chips, std::uint8_t& selected, bool& changed) {
  GuiContext& context = ui.context();
  const ThemePalette& p = palette(context);
  const bool reversed = prefers_rtl(ui);

  struct Laid {
    SharedTextBlock label;
    SharedTextBlock count;  // null: no count
    float width = 0;
  };
  std::vector<Laid> laid;
  laid.reserve(chips.size());
  float total = 0;
  for (const SegmentChip& chip : chips) {
    Laid entry{mono(context, chip.label), nullptr, 0};
    if (chip.count_tone != 2) entry.count = mono(context, std::to_string(chip.count));
    entry.width = chip_width(entry.label->size.x,
                             entry.count ? std::optional<float>(entry.count->size.x) : std::nullopt);
    total += entry.width;
    laid.push_back(std::move(entry));
  }
  // Also protects the frame below, which takes the first and last drawn chip.
  if (chips.empty()) return;

  // The chips touch, and read left to right in list order in either direction.
  const auto [row, row_response] = allocate_widget(ui, {total, kChipHeight}, Sense::hover(), "vakro-chips");
  static_cast<void>(row_response);
  std::vector<float> lefts(chips.size());
  float x = row.min.x;
  for (std::size_t i = 0; i < chips.size(); ++i) {
    lefts[i] = x;
    x += laid[i].width;
  }

  const Painter painter = ui.painter();
  std::vector<Rect> drawn;
  drawn.reserve(chips.size());
  for (std::size_t n = 0; n < chips.size(); ++n) {
    // Positions are fixed already, so reversing changes only the order in which chips are
    // registered and drawn, not where they stand.
    const std::size_t i = reversed ? chips.size() - 1 - n : n;
    const SegmentChip& chip = chips[i];
    const Laid& entry = laid[i];
    const Rect rect = Rect::from_min_size({lefts[i], row.min.y}, {entry.width, kChipHeight});
    // The id comes from the chip's key, so keys must differ within one strip, while labels and
    // counts may change freely.
    const Response response =
        ui.interact(rect, ui.id().with("chip").with(std::uint64_t{chip.key}), Sense::clicks());
    // Taken before the click is handled, so a newly picked chip gets its selected look on the next
    // pass.
    const bool is_selected = chip.key == selected;
    const ChipLook look = chip_look(chip, is_selected, response.hovered, p);
    if (look.fill) {
      painter.rect_filled(rect, 0, *look.fill);
      response.focus_fill(*look.fill);
    }
    const float centre_y = rect.center().y;
    paint_left_centred(painter, rect.min.x + kChipPadding, centre_y, *entry.label, look.text);
    if (entry.count && look.count) {
      paint_left_centred(painter, rect.min.x + kChipPadding + entry.label->size.x + kCountGap, centre_y,
                         *entry.count, *look.count);
    }
    describe(response, WidgetType::Button, chip_accessibility_label(chip), true, is_selected);
    show_tooltip(response, chip.tooltip);
    response.on_hover_cursor(CursorIcon::PointingHand);
    if (response.clicked && !is_selected) {
      selected = chip.key;
      changed = true;
    }
    drawn.push_back(rect);
  }

  // When reversed, the first drawn chip is the rightmost, so the frame takes the smaller and
  // larger edges of both. Frame and separators come after the loop so that no chip's fill covers
  // them.
  const Rect& first = drawn.front();
  const Rect& last = drawn.back();
  const Rect frame{{std::min(first.min.x, last.min.x), std::min(first.min.y, last.min.y)},
                   {std::max(first.max.x, last.max.x), std::max(first.max.y, last.max.y)}};
  painter.rect_stroke(frame, 0, {1.0f, p.border});
  for (std::size_t n = 1; n < drawn.size(); ++n) {
    // The edge shared with the chip drawn before: its left side going rightwards, its right side
    // when reversed. Starting at 1 leaves the outer edges to the frame.
    const float edge = reversed ? drawn[n].max.x : drawn[n].min.x;
    painter.line_segment({edge, first.min.y}, {edge, first.max.y}, {1.0f, p.border});
  }
}

}  // namespace vakro::ui
