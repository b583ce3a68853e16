/*
 * Computes the geometry of the card grid and the content of one app's card from the row and the
 * window state. card_grid fixes the column count first and derives the rows and card size from it;
 * card_place then turns an index into a corner on that same grid. In card_view the later texts
 * build on the earlier results: the activity needs the update state, and the availability needs
 * the activity's text.
 */
#include "ui/state/card_view.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include <fmt/format.h>

#include "text/bilingual_text.h"
#include "text/translate.h"

namespace vakro::ui::state {
namespace {

// The range checks come before the cast because converting a NaN, negative or too large float to
// an integer is undefined. A width of 1000 gives floor(3.125) = 3 columns; 200 gives 0 and falls
// back to 1.
std::size_t column_count(float width) {
  const float columns = std::floor(width / kCardColumnStep);
  if (!(columns > 0)) return 1;  // negative, zero or not a number
  if (columns >= static_cast<float>(std::numeric_limits<std::size_t>::max())) {
    return std::numeric_limits<std::size_t>::max();
  }
  return std::max<std::size_t>(static_cast<std::size_t>(columns), 1);
}

std::string position_tag(const catalog::Brand& brand, std::string_view id) {
  for (std::size_t i = 0; i < brand.products.size(); ++i) {
    if (brand.products[i].id == id) return fmt::format("#{}", i + 1);
  }
  return {};
}

const backend::ReleaseError* check_error_of(const AppRow& row) {
  return row.release_state ? std::get_if<backend::ReleaseError>(&*row.release_state) : nullptr;
}

std::optional<std::string> notice_of(const AppRow& row, bool blocked, std::string_view code) {
  if (!row.release_state) return std::nullopt;
  // Kept in a lambda so that the verdict is dereferenced only on the blocked branches.
  const auto issues = [&] { return text::localized_strings(row.requirement_verdict->issues); };
  if (const auto* error = check_error_of(row)) {
    return blocked ? issues() : text::pick_language_half(error->text, code);
  }
  if (std::holds_alternative<catalog::Release>(*row.release_state) && blocked) return issues();
  return std::nullopt;
}

}  // namespace

CardGrid card_grid(float width, std::size_t count, bool signed_channel) {
  CardGrid grid;
  grid.columns = column_count(width);
  // Rounds up without adding before the division, so a huge count cannot overflow: 7 cards in 3
  // columns give 2 + 1 rows, 6 cards give 2.
  grid.rows = count / grid.columns + (count % grid.columns != 0 ? 1 : 0);
  const auto columns = static_cast<float>(grid.columns);
  // Neighbours overlap by one pixel, so the cards together measure width + columns - 1. At 1000
  // wide with 3 columns a card is 334 and the pitch 333, and 3 * 333 + 1 is 1000 again.
  grid.card_width = (width + columns - 1) / columns;
  grid.card_height = signed_channel ? kChannelCardHeight : kFeedCardHeight;
  return grid;
}

CardPlace card_place(const CardGrid& grid, std::size_t index, bool mirrored) {
  std::size_t column = index % grid.columns;
  const std::size_t row = index / grid.columns;
  // With 3 columns, index 3 lies in column 0, or in column 2 when mirrored; its row is 1 either
  // way.
  if (mirrored) column = grid.columns - 1 - column;
  return {static_cast<float>(column) * grid.pitch_x(), static_cast<float>(row) * grid.pitch_y()};
}

CardView card_view(const ViewContext& world, const LauncherApp& app, const AppRow& row) {
  const bool signed_channel = world.signed_channel();
  const std::string_view code = world.code();
  const bool blocked = is_blocked(row);
  CardView view;
  view.update = update_target_of(world, row, app.can_install);
  view.position_tag = position_tag(world.record(), row.id());
  view.activity = app_activity_text(world, row, view.update, app.can_install);
  view.availability = availability_label(world, row, view.activity.text);
  if (signed_channel) {
    view.status_text = blocked ? std::string() : view.availability;
  } else {
    view.status_text = view.activity.text;
  }
  if (const auto* error = check_error_of(row)) {
    const std::string half = text::pick_language_half(error->text, code);
    view.status_tooltip = text::fill_placeholders(text::tr("Couldn't check for updates: {f}"), {{"f", half}});
    const bool verdict_blocks = row.requirement_verdict && row.requirement_verdict->blocked;
    // When `blocked` is false too, notice_of yields this same text, so card_notice() finds the two
    // equal and drops the repeat.
    if (signed_channel && !verdict_blocks) view.check_error = half;
  }
  view.version_text = app_version_text(world, row, view.update);
  if (signed_channel) view.notice = notice_of(row, blocked, code);
  view.shows_switch = app.can_install && row.installed.has_value();
  if (view.shows_switch) {
    const auto& consents = app.settings.vakro.auto_update_apps;
    const auto found = consents.find(row.id());
    // A product id without a stored consent counts as off, like a stored false.
    view.switch_on = found != consents.end() && found->second;
  }
  return view;
}

}  // namespace vakro::ui::state
