/*
 * Works out what the app table shows before it is drawn: the column widths, each header cell's
 * look, the sort a click selects and the texts of one row. starts_descending serves both the click
 * and the arrow previewed on hover, so the two agree. A row takes its status and installed label
 * from the status texts and adds the release's dates and the tooltips; its update state comes from
 * the caller and is not worked out again.
 */
#include "ui/state/table_view.h"

#include <algorithm>
#include <variant>

#include "catalog/brand.h"
#include "catalog/catalog_lookup.h"
#include "catalog/code_host_release.h"
#include "text/bilingual_text.h"
#include "text/format.h"
#include "text/translate.h"

namespace vakro::ui::state {

using settings::SortKey;

std::array<float, 6> app_table_widths(float inner_width) {
  std::array<float, 6> widths{};
  float fixed = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    widths[i] = kAppTableColumns[i].width;
    fixed += widths[i];
  }
  // The first column's declared width is 0, so fixed is 176 + 84 + 84 + 104 + 206 = 654. An inner
  // width of 1000 leaves it 346; at 800 only 146 would remain, so it gets 220 and the row totals
  // 874, wider than the table.
  widths[0] = std::max(kAppColumnMinWidth, inner_width - fixed);
  return widths;
}

bool starts_descending(SortKey key) {
  return key == SortKey::Installed || key == SortKey::Latest || key == SortKey::Released;
}

// From Name ascending, a click on Latest gives descending and a second click ascending. The
// direction of the key left behind is not remembered.
SortOrder after_header_click(SortOrder current, SortKey clicked) {
  if (clicked == current.key) return {clicked, !current.descending};
  return {clicked, starts_descending(clicked)};
}

HeaderCellView header_cell_view(const ViewContext& world, const AppTableColumn& column, SortOrder current,
                                bool hovered) {
  HeaderCellView view;
  // The action column has no key and gets a blank, inert cell; returning here also keeps the
  // dereferences of key below valid.
  if (!column.key) return view;
  const text::Language& language = *world.language;
  // The context separates a title such as "Installed" from the same English word used as a status.
  view.title = std::string(column.context.empty()
                               ? text::tr(column.title)
                               : text::catalog_lookup_in_context(language, column.context, column.title));
  view.clickable = true;
  const bool current_key = *column.key == current.key;
  view.tooltip =
      std::string(text::tr(current_key ? "Click to reverse the order" : "Click to sort by this column"));
  view.strong = current_key || hovered;
  if (current_key) {
    view.mark = current.descending ? SortMark::Down : SortMark::Up;
    view.mark_accent = true;
  } else if (hovered) {
    // Previews the direction a click would start with, without the accent; the current key shows
    // the direction in force instead.
    view.mark = starts_descending(*column.key) ? SortMark::Down : SortMark::Up;
  }
  return view;
}

TableRowView table_row_view(const ViewContext& world, const AppRow& row, UpdateState update,
                            bool can_install) {
  const catalog::KnownProduct& product = *row.product;
  const text::Language& language = *world.language;
  const bool signed_channel = world.signed_channel();
  const std::int64_t now = world.clock.unix_now;
  TableRowView view;
  if (catalog::product_details(world.record(), product.id) != nullptr) {
    view.details_label =
        text::fill_placeholders(text::tr("{name} details"), {{"name", product.display_name}});
  }
  view.category = std::string(text::catalog_lookup_in_context(language, product.id, product.category));

  view.status = app_activity_text(world, row, update, can_install);
  view.status_pill = !signed_channel;
  view.status_rtl = world.channel_rtl();
  if (row.release_state) {
    if (const auto* error = std::get_if<backend::ReleaseError>(&*row.release_state)) {
      const std::string half = text::pick_language_half(error->text, language.code);
      view.status_tooltip =
          text::fill_placeholders(text::tr("Couldn't check for updates: {f}"), {{"f", half}});
    }
  }

  view.installed = installed_version_label(row);
  // The word that stands in for an unknown version is read, not a version.
  if (row.installed && !row.installed->version) view.installed = std::string(text::tr("Installed"));

  const catalog::Release* release = row.release();
  std::string latest;
  if (release != nullptr) {
    latest = signed_channel ? text::short_version_label(product, *release) : catalog::version_text(*release);
  }
  // Covers both a missing release and a release whose label is empty.
  view.latest = latest.empty() ? std::string(kMissingValue) : std::move(latest);
  view.latest_warning = update == UpdateState::UpdateAvailable;

  // Without a publication date both the date and its tooltip stay unset.
  if (release != nullptr && release->published_at) {
    view.released = text::format_date(*release->published_at);
    view.released_tooltip = text::format_relative_time(*release->published_at, now);
  }
  return view;
}

}  // namespace vakro::ui::state
