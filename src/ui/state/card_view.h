#pragma once
// What an app's card and its framed row show, and where the cards of the
// grid lie. Pure functions of a row copy, the window state and the pass's
// view context; the painters only draw the result. Main thread.
#include <cstddef>
#include <optional>
#include <string>

#include "ui/state/launcher_app.h"
#include "ui/state/status_texts.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

inline constexpr float kCardColumnStep = 320;
inline constexpr float kChannelCardHeight = 404;
inline constexpr float kFeedCardHeight = 280;

struct CardGrid {
  std::size_t columns = 1;
  std::size_t rows = 0;
  float card_width = 0;
  float card_height = 0;

  // Neighbouring cards share their one-pixel border.
  [[nodiscard]] float pitch_x() const { return card_width - 1; }
  [[nodiscard]] float pitch_y() const { return card_height - 1; }
  [[nodiscard]] float height() const { return static_cast<float>(rows) * pitch_y() + 1; }
  bool operator==(const CardGrid&) const = default;
};

// `width` is the list's available width; a width that is not a number, or
// below one column step, still gives one column.
[[nodiscard]] CardGrid card_grid(float width, std::size_t count, bool signed_channel);

// A card's top-left corner from the grid's origin.
struct CardPlace {
  float x = 0;
  float y = 0;
  bool operator==(const CardPlace&) const = default;
};
// `mirrored`: the columns run from the right (the Arabic interface on the
// signed channel, ViewContext::channel_rtl); rows still run downwards.
[[nodiscard]] CardPlace card_place(const CardGrid& grid, std::size_t index, bool mirrored);

struct CardView {
  UpdateState update = UpdateState::Checking;
  std::string position_tag;  // "#3"; empty for a product outside the record's table
  StatusText activity;
  std::string status_text;                    // the card's status line
  std::string availability;                   // the framed row's status line
  std::optional<std::string> status_tooltip;  // "Couldn't check for updates: …"
  std::optional<std::string> check_error;     // under the card's status line
  std::string version_text;
  std::optional<std::string> notice;  // the failed check or the requirement issues
  bool shows_switch = false;
  bool switch_on = false;

  // The card already shows the failed check under its status line: its
  // notice does not repeat it.
  [[nodiscard]] std::optional<std::string> card_notice() const {
    return notice == check_error ? std::nullopt : notice;
  }
  bool operator==(const CardView&) const = default;
};

[[nodiscard]] CardView card_view(const ViewContext& world, const LauncherApp& app, const AppRow& row);

}  // namespace vakro::ui::state
