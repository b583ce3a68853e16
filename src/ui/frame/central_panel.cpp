/*
 * Draws the central panel from top to bottom and works out which apps its list holds. The drawing
 * functions read a const LauncherApp and change nothing in it: clicks, typed text and new choices
 * are gathered in a CentralPanelPass that goes back to the caller. Without the signed channel, the
 * filter bar is drawn before the ids are computed, because its fresh choices override the stored
 * settings for the list of the same pass. Those ids come from a resumable walk over the app rows,
 * followed by a sort. With the signed channel there is no bar, and the navigation selection
 * supplies the ids.
 */
#include "ui/frame/central_panel.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "base/unicode.h"
#include "text/translate.h"
#include "ui/frame/banners.h"
#include "ui/library/app_list.h"
#include "ui/state/app_search.h"
#include "ui/state/navigation.h"
#include "ui/state/poll.h"
#include "ui/state/status_texts.h"
#include "ui/state/table_view.h"
#include "ui/toolkit/scroll_area.h"
#include "ui/widgets/area.h"
#include "ui/widgets/menu.h"
#include "ui/widgets/progress_chips.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/text_block.h"
#include "ui/widgets/text_field.h"

namespace vakro::ui::frame {
namespace {

using settings::Filter;
using settings::SortKey;

// This is the limit draw_banners applies; it does not read kMaxAnnouncementBanners from banners.h.
constexpr std::size_t kShownAnnouncements = 3;
constexpr float kSearchWidth = 200;
// Serves both as the search field's minimum height and as the height of the whole bar strip, so
// changing it moves the list as well.
constexpr float kSearchHeight = 34;
constexpr float kSearchPadding = 10;
constexpr float kSortWidth = 140;
constexpr float kSortFaceSize = 13;

bool is_hidden(const state::LauncherApp& app, const state::AppRow& row) {
  return app.settings.hidden.contains(row.id());
}

state::UpdateState row_state(const state::ViewContext& world, const state::LauncherApp& app,
                             const state::AppRow& row) {
  return state::update_target_of(world, row, app.can_install);
}

// An installed app whose update state is unknown still counts as installed. Every other state,
// including any added to the enum later, falls under "Not installed" until it is listed here.
bool counts_as_installed(state::UpdateState state) {
  return state == state::UpdateState::UpToDate || state == state::UpdateState::UpdateAvailable ||
         state == state::UpdateState::InstalledUnknown;
}

// Expects `query` already trimmed and in lower case, as the VisibleRowWalk constructor leaves it;
// only the row's texts are lowered here. A match anywhere in the name or the category is enough,
// and an empty query lets every row through.
bool search_passes(std::string_view query, const state::AppRow& row) {
  if (query.empty()) return true;
  return unicode::to_lower(row.product->display_name).find(query) != std::string::npos ||
         unicode::to_lower(row.product->category).find(query) != std::string::npos;
}

// Label and tooltip hold the English source texts; they are translated while the chips are built,
// so the table itself can stay constexpr.
struct FilterChip {
  Filter filter;
  std::string_view label;
  std::string_view tooltip;
};

// On the signed channel the failure banner and the update banner can both show, while an open
// dialog holds back only the launcher update. Space is added only after a banner that was drawn,
// so absent ones leave no gap.
void draw_banners(Ui& ui, const state::ViewContext& world, const state::LauncherApp& app,
                  state::CentralPanelPass& pass) {
  const ThemePalette& colours = world.palette();
  if (world.signed_channel()) {
    if (app.self_update_failure) {
      pass.banner = draw_self_update_failure_banner(ui, world, app);
      ui.add_space(10);
    }
    if (app.launcher_update && !app.open_dialog) {
      const catalog::Release update = *app.launcher_update;
      // The banner is drawn in any case, but its click is stored only when the failure banner
      // above reported none, so one pass carries at most one banner click.
      if (const auto click = draw_launcher_update_banner(ui, world, app, update); !pass.banner)
        pass.banner = click;
      ui.add_space(14);
    }
  } else if (app.launcher_update && !app.open_dialog) {
    const catalog::Release update = *app.launcher_update;
    pass.banner = draw_launcher_update_banner_compact(ui, world, app, update);
    ui.add_space(14);
  }

  std::vector<const state::Notice*> shown;
  // Dismissed notices don't use up the limit: with five announcements and the first one dismissed,
  // the second to fourth are shown. The pointers refer into app.announcements, which stays
  // unchanged during the pass.
  for (const state::Notice& notice : app.announcements) {
    if (shown.size() == kShownAnnouncements) break;
    if (!app.settings.dismissed_notices.contains(notice.key)) shown.push_back(&notice);
  }
  // The banner adds the key of a dismissed announcement to this list.
  for (const state::Notice* notice : shown) {
    draw_notice_banner(ui, world, pass.dismissed, *notice, colours.text_strong, colours.text_muted);
    ui.add_space(8);
  }
}

}  // namespace

// Suite leaves the switch and shares the final return, which also covers a value outside the enum.
std::string sort_key_label(SortKey key) {
  switch (key) {
    case SortKey::Name:
      return std::string(text::tr("Name"));
    case SortKey::Status:
      return std::string(text::tr("Status"));
    case SortKey::Installed:
      return std::string(text::tr("Installed version"));
    case SortKey::Latest:
      return std::string(text::tr("Latest version"));
    case SortKey::Released:
      return std::string(text::tr("Newest release"));
    case SortKey::Suite:
      break;
  }
  return std::string(text::tr("Suite order"));
}

// A hidden row passes only the Hidden filter. Among the others, Installed and NotInstalled are
// exact opposites, and Updates is a subset of Installed: an app with an update on offer passes
// All, Installed and Updates.
bool passes_filter(const state::ViewContext& world, const state::LauncherApp& app, const state::AppRow& row,
                   Filter filter) {
  const bool hidden = is_hidden(app, row);
  switch (filter) {
    case Filter::Hidden:
      return hidden;
    case Filter::Installed:
      return !hidden && counts_as_installed(row_state(world, app, row));
    case Filter::Updates:
      return !hidden && row_state(world, app, row) == state::UpdateState::UpdateAvailable;
    case Filter::NotInstalled:
      return !hidden && !counts_as_installed(row_state(world, app, row));
    case Filter::All:
      break;
  }
  return !hidden;
}

std::size_t updatable_count(const state::ViewContext& world, const state::LauncherApp& app) {
  return static_cast<std::size_t>(std::count_if(
      app.apps.begin(), app.apps.end(),
      [&](const state::AppRow& row) { return passes_filter(world, app, row, Filter::Updates); }));
}

// Only the displayed choice changes here; the stored setting stays as it is until the caller
// applies the filter reported in the pass.
Filter shown_filter(const state::LauncherApp& app) {
  const Filter filter = app.settings.filter;
  return filter == Filter::Hidden && app.settings.hidden.empty() ? Filter::All : filter;
}

VisibleRowWalk::VisibleRowWalk(const state::LauncherApp& app)
    : VisibleRowWalk(app.pane_query, app.settings.filter) {}

// Both texts are copied into the walk, so `typed` may view a temporary string. The raw text is
// kept beside the normalised one because the signed-channel search is given the text as typed.
VisibleRowWalk::VisibleRowWalk(std::string_view typed, Filter filter)
    : typed(typed), query(unicode::to_lower(unicode::trim_white_space(typed))), filter(filter) {}

// Resumes at walk.position and moves it past each row examined, so repeated calls yield every
// visible row once and then nullopt. The returned RowRef points into app.apps and is valid only
// while that vector is unchanged.
std::optional<state::RowRef> next_visible_row(const state::ViewContext& world, const state::LauncherApp& app,
                                              VisibleRowWalk& walk) {
  while (walk.position < app.apps.size()) {
    const std::size_t position = walk.position++;
    const state::AppRow& row = app.apps[position];
    if (world.signed_channel()) {
      // A signed-channel record on the release-feed walk: keep to the pane's rule.
      if (!walk.matches) walk.matches = state::search_apps(world, walk.typed);
      const bool matched =
          std::find(walk.matches->begin(), walk.matches->end(), row.id()) != walk.matches->end();
      if (matched && state::navigation_includes(world, app, row, app.settings.vakro.selected_navigation)) {
        return state::RowRef{position, &row};
      }
      continue;
    }
    if (passes_filter(world, app, row, walk.filter) && search_passes(walk.query, row)) {
      return state::RowRef{position, &row};
    }
  }
  return std::nullopt;
}

std::vector<std::string> release_feed_ids(const state::ViewContext& world, const state::LauncherApp& app) {
  return release_feed_ids(world, app, VisibleRowWalk(app), {app.settings.sort, app.settings.sort_descending});
}

std::vector<std::string> release_feed_ids(const state::ViewContext& world, const state::LauncherApp& app,
                                          VisibleRowWalk walk, state::SortOrder sort) {
  std::vector<state::RowRef> rows;
  while (const auto row = next_visible_row(world, app, walk)) rows.push_back(*row);
  if (rows.size() >= 2) {
    std::stable_sort(rows.begin(), rows.end(), [&](const state::RowRef& a, const state::RowRef& b) {
      return state::app_row_ordering(world, app, sort.key, sort.descending, a, b);
    });
  }
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const state::RowRef& row : rows) ids.push_back(row.row->id());
  return ids;
}

// Advances before testing, so a returned row is not offered again. With three updatable rows of
// which the second has a job running, calls starting from 0 return the first (position 1), the
// third (position 3) and then nullopt.
std::optional<std::string> next_update_all_id(const state::ViewContext& world, const state::LauncherApp& app,
                                              std::size_t& position) {
  while (position < app.apps.size()) {
    const state::AppRow& row = app.apps[position++];
    if (passes_filter(world, app, row, Filter::Updates) &&
        state::stage_of(row.job_phase) == state::JobStage::Idle) {
      return row.id();
    }
  }
  return std::nullopt;
}

// One gives "Update 1 app", four gives "Update all (4)". The number is filled in after
// translation, so a translation can place it where its grammar needs it.
std::string update_all_label(std::size_t updatable) {
  if (updatable == 1) return std::string(text::tr("Update 1 app"));
  return text::fill_placeholders(text::tr("Update all ({count})"), {{"count", fmt::format("{}", updatable)}});
}

// Writes straight into the caller's key and direction and returns no flag; the caller compares
// them with the settings to notice a change.
void draw_sort_menu(Ui& ui, SortKey& sort, bool& sort_descending) {
  for (const SortKey key : {SortKey::Suite, SortKey::Name, SortKey::Status, SortKey::Installed,
                            SortKey::Latest, SortKey::Released}) {
    // Choosing the selected entry again sets its direction afresh.
    if (selectable_label(ui, sort == key, sort_key_label(key)).clicked) {
      sort = key;
      sort_descending = state::starts_descending(key);
    }
  }
}

// In the right-to-left layout, what is drawn first lands furthest right: the update button, then
// the search field, the sort box and finally its caption. Reordering the calls reorders the bar.
void draw_filter_bar_controls(Ui& ui, const state::ViewContext& world, const state::LauncherApp& app,
                              std::size_t updatable, state::FeedBarPass& pass) {
  GuiContext& context = ui.context();
  const Colour text_faint = world.palette().text_faint;
  if (app.can_install && updatable != 0) {
    if (primary_button(ui, update_all_label(updatable), ButtonKind::Primary).clicked) {
      std::size_t position = 0;
      while (auto id = next_update_all_id(world, app, position)) pass.update_all.push_back(std::move(*id));
    }
    ui.add_space(4);
  }
  TextFieldOptions search;
  search.hint = text::tr("Search apps");
  search.width = kSearchWidth;
  search.min_height = kSearchHeight;
  search.padding = kSearchPadding;
  // The field edits a copy, and `pass.query` is set only when the text differs. Unset therefore
  // means unchanged, while a cleared field is reported as a set but empty string.
  std::string query = app.pane_query;
  text_field(ui, query, "vakro-feed-search", search);
  if (query != app.pane_query) pass.query = std::move(query);
  // Only the grid view gets the sort box; in other views `pass.sort` stays unset and the stored
  // order applies.
  if (app.settings.view != settings::ViewMode::Grid) return;
  const settings::Settings& settings = app.settings;
  state::SortOrder sort{settings.sort, settings.sort_descending};
  combo_box(
      ui, "sort", sort_key_label(sort.key), kSortWidth,
      [&sort](Ui& list) { draw_sort_menu(list, sort.key, sort.descending); },
      FontId{kSortFaceSize, FontFamily::proportional()});
  if (sort != state::SortOrder{settings.sort, settings.sort_descending}) pass.sort = sort;
  const std::string caption(text::tr("Sort"));
  const SharedTextBlock block = layout_text_block(context, caption, 11.0f, FontFamily::named("mono"), 1.65f);
  // The caption comes last and gives way when space is short. With 40 units left, a text 30 wide
  // and a spacing of 8 fit (38); with 36 left the caption is dropped.
  if (block->size.x + ui.style().spacing.item_spacing.x <= ui.available_size().x) {
    caption_label(ui, caption, text_faint);
  }
}

state::FeedBarPass draw_filter_bar(Ui& ui, const state::ViewContext& world, const state::LauncherApp& app) {
  const Colour warning = world.palette().warning;
  const std::size_t updatable = updatable_count(world, app);
  static constexpr FilterChip kChips[] = {
      {Filter::All, "All", "Every Vorn app"},
      {Filter::Installed, "Installed", "Apps on this computer"},
      {Filter::Updates, "Updates", "Installed apps with a newer version"},
      {Filter::NotInstalled, "Not installed", "Apps you can install"},
      {Filter::Hidden, "Hidden Apps", "Apps you hid"},
  };
  std::vector<SegmentChip> chips;
  for (const FilterChip& entry : kChips) {
    // Installed, Updates and Not installed appear only where apps can be installed; Hidden needs
    // at least one hidden id.
    const bool shown = entry.filter == Filter::All || entry.filter == Filter::Hidden ? true : app.can_install;
    if (!shown || (entry.filter == Filter::Hidden && app.settings.hidden.empty())) continue;
    SegmentChip chip;
    // The key is the filter's numeric value, cast back after the click, so the order of kChips can
    // change freely but the enum's values must fit in eight bits.
    chip.key = static_cast<std::uint8_t>(entry.filter);
    chip.label = entry.filter == Filter::Installed
                     ? std::string(text::catalog_lookup_in_context(*world.language, "filter", "Installed"))
                     : std::string(text::tr(entry.label));
    chip.tooltip = std::string(text::tr(entry.tooltip));
    // Counts ignore the search text: they tell how many rows the filter alone would show.
    chip.count = static_cast<std::uint64_t>(std::count_if(
        app.apps.begin(), app.apps.end(),
        [&](const state::AppRow& row) { return passes_filter(world, app, row, entry.filter); }));
    if (entry.filter == Filter::Updates) {
      chip.count_tone = 1;
      chip.count_colour = warning;
    }
    chips.push_back(std::move(chip));
  }
  // The chip row keeps "All" leftmost in either reading direction.
  state::FeedBarPass pass;
  const Filter stored = app.settings.filter;
  std::uint8_t selected = static_cast<std::uint8_t>(shown_filter(app));
  bool changed = false;
  segmented_chips(ui, chips, selected, changed);
  const auto filter = static_cast<Filter>(selected);
  // Compared with the stored filter rather than the shown one. If Hidden is stored but nothing is
  // hidden, All is selected and reported even without a click, which corrects the setting.
  if (filter != stored) pass.filter = filter;

  // Created after the chips, so the available rectangle is what they left over.
  Ui controls = ui.child(ui.available_rect(), Direction::RightToLeft, "vakro-filter-controls");
  controls.set_layout({CrossAlign::Center, std::nullopt});
  draw_filter_bar_controls(controls, world, app, updatable, pass);
  return pass;
}

state::CentralPanelPass draw_central_panel(Ui& ui, const state::ViewContext& world,
                                           const state::LauncherApp& app) {
  const settings::Settings& settings = app.settings;
  state::CentralPanelPass pass;
  // Matters on the signed channel, where no bar is drawn; otherwise the bar's result below
  // replaces `pass.bar` and carries the same correction itself.
  if (shown_filter(app) != settings.filter) pass.bar.filter = shown_filter(app);

  draw_banners(ui, world, app, pass);

  if (!world.signed_channel()) {
    const auto [rect, response] =
        ui.allocate_exact_size({ui.available_size().x, kSearchHeight}, Sense::hover());
    Ui bar = ui.child(rect, Direction::LeftToRight, "vakro-filter-bar");
    bar.set_layout({CrossAlign::Center, std::nullopt});
    pass.bar = draw_filter_bar(bar, world, app);
  }
  ui.add_space(18);

  // The list follows the bar's choices in this very pass.
  const state::FeedBarPass& bar = pass.bar;
  // Each choice falls back on its own: if only the search text changed in this pass, the new text
  // is combined with the stored filter and sort.
  const std::vector<std::string> ids =
      world.signed_channel()
          ? state::navigation_app_ids(world, app, settings.vakro.selected_navigation)
          : release_feed_ids(
                world, app,
                VisibleRowWalk(bar.query.value_or(app.pane_query), bar.filter.value_or(settings.filter)),
                bar.sort.value_or(state::SortOrder{settings.sort, settings.sort_descending}));
  ScrollArea area = settings.view == settings::ViewMode::Table ? ScrollArea::both() : ScrollArea::vertical();
  area.id_source("vakro-app-list").show(ui, [&](Ui& list) {
    pass.library = library::draw_app_list(list, world, app, ids);
  });
  return pass;
}

}  // namespace vakro::ui::frame
