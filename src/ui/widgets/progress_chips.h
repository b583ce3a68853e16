#pragma once
// More shared widgets: a thin labelled progress track (determinate or
// sweeping), the row of the maker's social-network links, and a segmented
// control of text chips with counts. Window thread only.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/brand.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui {

inline constexpr float kProgressBarHeight = 34.0f;
inline constexpr float kProgressTrackHeight = 4.0f;
inline constexpr double kChipCountFactor = 0.6;

// `fraction`: none sweeps. A sweeping bar keeps the window repainting.
void progress_bar(Ui& ui, std::optional<float> fraction, std::string_view label, Colour fill, float width);
// The links that have an icon (a catalogue record's), reading left to
// right in list order; a click opens the link in the browser.
void social_links_row(Ui& ui, float icon_size, std::span<const catalog::SocialLink> links);

struct SegmentChip {
  std::uint8_t key = 0;
  std::string label;
  std::string tooltip;
  std::uint64_t count = 0;
  std::uint32_t count_tone = 0;  // 0 plain, 1 count_colour unless zero, 2 no count
  Colour count_colour;
};
// A click on another chip stores its key and sets `changed`; the flag is never cleared here.
void segmented_chips(Ui& ui, std::span<const SegmentChip> chips, std::uint8_t& selected, bool& changed);

// ---- the pure parts ----

// The filled pieces of the track `track`: the fraction clamped to 0..1, or
// for none a segment of 0.3 of the width at `phase` that re-enters from the left.
[[nodiscard]] std::vector<Rect> progress_fill(const Rect& track, std::optional<float> fraction, double phase);
[[nodiscard]] double sweep_phase(double input_time);

// The embedded icon of a network name ("X", "Instagram", "YouTube",
// "LinkedIn", "TikTok"; exact), or none.
struct SocialIcon {
  std::string_view uri;
  std::span<const std::uint8_t> bytes;
};
[[nodiscard]] std::optional<SocialIcon> social_icon(std::string_view name);

struct ChipLook {
  std::optional<Colour> fill;
  Colour text;
  std::optional<Colour> count;  // none: no count shown
  bool operator==(const ChipLook&) const = default;
};
[[nodiscard]] ChipLook chip_look(const SegmentChip& chip, bool selected, bool hovered,
                                 const ThemePalette& palette);
// label + 24, and count + 8 when a count shows.
[[nodiscard]] float chip_width(float label_width, std::optional<float> count_width);
[[nodiscard]] std::string chip_accessibility_label(const SegmentChip& chip);

}  // namespace vakro::ui
