#include "ui/state/navigation.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "catalog/brand.h"
#include "text/format.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/state/app_search.h"
#include "ui/state/orderings.h"
#include "ui/state/status_texts.h"

namespace vakro::ui::state {
namespace {

// What the sections need of a product that the catalogue decides: its
// qualified key and its category in English and in the interface language.
// A lookup copies the catalogue product, and the pane asks for every row
// several times a frame, so the answers are kept for the record in force
// and the interface language (records never change once made).
struct ProductFacts {
  std::string key;
  std::string category_en;
  std::string category_label;
};

const ProductFacts& facts_of(const catalog::KnownProduct& product) {
  struct Cache {
    const catalog::Brand* record = nullptr;
    std::size_t language = 0;
    std::unordered_map<std::string, ProductFacts> by_id;
  };
  static auto* const cache = new Cache;
  const catalog::Brand* record = &catalog::current_brand();
  const std::size_t language = text::current_language_index();
  if (cache->record != record || cache->language != language) {
    cache->record = record;
    cache->language = language;
    cache->by_id.clear();
  }
  auto found = cache->by_id.find(product.id);
  if (found == cache->by_id.end()) {
    auto [en, label] = text::app_category_label(product.id, product.category);
    found = cache->by_id
                .emplace(product.id,
                         ProductFacts{text::qualified_app_key(product.id), std::move(en), std::move(label)})
                .first;
  }
  return found->second;
}

bool is_hidden(const LauncherApp& app, const AppRow& row) {
  return app.settings.hidden.contains(row.id());
}

bool is_new_row(const LauncherApp& app, const AppRow& row) {
  const auto& vakro = app.settings.vakro;
  return vakro.seen_initialized && !vakro.seen_apps.contains(facts_of(*row.product).key);
}

bool counts_as_installed(UpdateState state) {
  return state == UpdateState::UpToDate || state == UpdateState::UpdateAvailable ||
         state == UpdateState::InstalledUnknown;
}

UpdateState row_state(const LauncherApp& app, const AppRow& row) {
  return update_target_of(row, app.platform_index, app.platform_variant, app.can_install);
}

// The section test with the row's facts worked out only as far as the key needs them.
bool includes(const LauncherApp& app, const AppRow& row, std::string_view key, bool hidden) {
  if (key == "hidden") return hidden;
  if (hidden) return false;
  if (key == "installed") return counts_as_installed(row_state(app, row));
  if (key == "updates") return row_state(app, row) == UpdateState::UpdateAvailable;
  if (key == "new") return is_new_row(app, row);
  if (key.size() >= kCategoryPrefix.size() && key.starts_with(kCategoryPrefix)) {
    return facts_of(*row.product).category_en == key.substr(kCategoryPrefix.size());
  }
  return true;
}

std::unordered_set<std::string_view> match_set(const std::vector<std::string>& matches) {
  return {matches.begin(), matches.end()};
}

std::vector<CatalogueRef> members(const LauncherApp& app, std::string_view key,
                                  const std::unordered_set<std::string_view>& matches) {
  std::vector<CatalogueRef> kept;
  for (std::size_t position = 0; position < app.apps.size(); ++position) {
    const AppRow& row = app.apps[position];
    if (!matches.contains(row.id()) || !includes(app, row, key, is_hidden(app, row))) continue;
    kept.push_back({position, catalogue_order_of(row.id()), row.id()});
  }
  std::stable_sort(kept.begin(), kept.end(), catalogue_ordering);
  return kept;
}

std::vector<std::string> ids_of(const std::vector<CatalogueRef>& refs) {
  std::vector<std::string> ids;
  ids.reserve(refs.size());
  for (const CatalogueRef& ref : refs) ids.emplace_back(ref.id);
  return ids;
}

}  // namespace

std::vector<NavigationEntry> navigation_entries(const LauncherApp& app) {
  const std::unordered_set<std::string_view> matches = match_set(search_apps(app.pane_query));
  std::vector<NavigationEntry> entries{
      {"all", std::string(text::tr("All apps")), "\u25A6"},
      {"installed", std::string(text::tr("Installed")), "\u2713"},
      {"updates", std::string(text::tr("Updates available")), "\u21BB"},
      {"new", std::string(text::tr("New")), "\u2726"},
  };

  // One entry per English category name, the first product's label winning.
  std::map<std::string, std::string> categories;
  for (const AppRow& row : app.apps) {
    const ProductFacts& facts = facts_of(*row.product);
    categories.try_emplace(facts.category_en, facts.category_label);
  }
  const ProductFacts& launcher = facts_of(catalog::current_brand().launcher);
  categories.try_emplace(launcher.category_en, launcher.category_label);
  for (auto& [english, label] : categories) {
    entries.push_back({std::string(kCategoryPrefix) + english, std::move(label), ""});
  }
  if (std::any_of(app.apps.begin(), app.apps.end(), [&](const AppRow& row) { return is_hidden(app, row); })) {
    entries.push_back({"hidden", std::string(text::tr("Hidden")), "\u25CC"});
  }

  for (NavigationEntry& entry : entries) {
    const std::vector<CatalogueRef> refs = members(app, entry.key, matches);
    entry.count = refs.size();
    if (entry.key == "updates") {
      entry.emphasised = entry.count != 0;
    } else {
      entry.emphasised = std::any_of(refs.begin(), refs.end(), [&](const CatalogueRef& ref) {
        return is_new_row(app, app.apps[ref.position]);
      });
    }
  }
  return entries;
}

bool navigation_includes(const LauncherApp& app, const AppRow& row, std::string_view key) {
  return includes(app, row, key, is_hidden(app, row));
}

std::vector<std::string> navigation_members(const LauncherApp& app, std::string_view key,
                                            const std::vector<std::string>& matches) {
  if (matches.empty()) return {};
  return ids_of(members(app, key, match_set(matches)));
}

std::vector<std::string> navigation_app_ids(const LauncherApp& app, std::string_view key) {
  return navigation_members(app, key, search_apps(app.pane_query));
}

bool is_app_new(const LauncherApp& app, std::string_view product_id) {
  const auto& vakro = app.settings.vakro;
  return vakro.seen_initialized && !vakro.seen_apps.contains(text::qualified_app_key(product_id));
}

std::string step_navigation(const std::vector<NavigationEntry>& entries, std::string_view selected,
                            int step) {
  if (entries.empty()) return std::string(selected);
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const NavigationEntry& entry) { return entry.key == selected; });
  const std::ptrdiff_t current = found == entries.end() ? 0 : found - entries.begin();
  const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(entries.size()) - 1;
  return entries[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(current + step, 0, last))].key;
}

SeenTimerStep advance_seen_timer(LauncherApp& app, CardSeenTimes& times, std::string_view product_id,
                                 bool on_screen, double now) {
  const std::string& section = app.settings.vakro.selected_navigation;
  const bool section_counts =
      section == "all" || section == "new" ||
      (section.size() >= kCategoryPrefix.size() && section.starts_with(kCategoryPrefix));
  const bool eligible = section_counts && !app.open_dialog && !app.selected_app && on_screen;
  std::string key = text::qualified_app_key(product_id);
  const auto found = times.find(key);
  if (!eligible || !app.settings.vakro.seen_initialized || app.settings.vakro.seen_apps.contains(key)) {
    if (found != times.end()) times.erase(found);
    return SeenTimerStep::Stopped;
  }
  CardSeenTime& time =
      found != times.end() ? found->second : times.emplace(key, CardSeenTime{now, now}).first->second;
  // A longer gap means the card went out of view in between: start again.
  if (now - time.last > kSeenGapSeconds) time.start = now;
  time.last = now;
  if (now - time.start >= kSeenAfterSeconds) {
    app.settings.vakro.seen_apps.insert(std::move(key));
    return SeenTimerStep::Seen;
  }
  return SeenTimerStep::Running;
}

}  // namespace vakro::ui::state
