#include "ui/state/navigation.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/unicode.h"
#include "text/format.h"
#include "text/translate.h"
#include "ui/state/app_search.h"
#include "ui/state/orderings.h"
#include "ui/state/status_texts.h"

namespace vakro::ui::state {
namespace {

// What the sections need of a product that the catalogue decides: its
// qualified key, its category in English and in the interface language, and
// its catalogue order. The pane asks for every row several times a frame,
// so the answers are made once for the view's record, catalogue and
// interface language (none of them changes once made).
struct ProductFacts {
  std::string key;
  std::uint32_t category = 0;  // the table's number of the English name
  std::string category_label;
  std::int32_t order = 0;
  // The product's place in the record, or kNotInRecord.
  std::size_t position = 0;
  bool seen = false;  // as the last mark_seen found it
};

constexpr std::size_t kNotInRecord = std::numeric_limits<std::size_t>::max();

class FactsTable {
 public:
  // The table for the view's record, catalogue and interface language. Main thread.
  static FactsTable& current(const ViewContext& world) {
    static auto* const table = new FactsTable;
    if (table->record_ != world.brand || table->products_ != world.products ||
        table->language_ != world.language) {
      table->fill(world);
    }
    return *table;
  }

  // A row points into the record, but the launcher does not, and rows may
  // still point into the record before it for a pass.
  const ProductFacts& of(const catalog::KnownProduct& product) {
    const std::vector<catalog::KnownProduct>& list = record_->products;
    const std::less<const catalog::KnownProduct*> before;
    if (!list.empty() && !before(&product, list.data()) && before(&product, list.data() + list.size())) {
      return in_record_[static_cast<std::size_t>(&product - list.data())];
    }
    const auto [found, added] = others_.try_emplace(&product);
    if (added) {
      found->second = make(product, kNotInRecord);
      by_key_.clear();
    }
    return found->second;
  }

  // Marks the table's products that `seen` holds. Both are walked once in
  // key order, where a lookup per product would compare the long common
  // prefixes of the keys many times over.
  void mark_seen(const std::set<std::string>& seen) {
    if (by_key_.empty()) {
      for (ProductFacts& facts : in_record_) by_key_.push_back(&facts);
      for (auto& [product, facts] : others_) by_key_.push_back(&facts);
      std::sort(by_key_.begin(), by_key_.end(),
                [](const ProductFacts* a, const ProductFacts* b) { return a->key < b->key; });
    }
    auto next = seen.begin();
    for (ProductFacts* facts : by_key_) {
      while (next != seen.end() && *next < facts->key) ++next;
      facts->seen = next != seen.end() && *next == facts->key;
    }
  }
  const std::string& category_name(std::uint32_t number) const { return category_names_[number]; }
  std::size_t category_count() const { return category_names_.size(); }

 private:
  void fill(const ViewContext& world) {
    record_ = world.brand;
    products_ = world.products;
    language_ = world.language;
    in_record_.clear();
    others_.clear();
    by_key_.clear();
    category_numbers_.clear();
    category_names_.clear();
    const std::vector<catalog::KnownProduct>& list = record_->products;
    in_record_.reserve(list.size());
    for (std::size_t position = 0; position < list.size(); ++position)
      in_record_.push_back(make(list[position], position));
  }

  ProductFacts make(const catalog::KnownProduct& product, std::size_t position) {
    auto [en, label] = text::app_category_label(product.id, product.category);
    const auto [number, added] =
        category_numbers_.try_emplace(en, static_cast<std::uint32_t>(category_names_.size()));
    if (added) category_names_.push_back(std::move(en));
    const feed::RepositoryProduct* listed = products_->find(product.id);
    return {text::qualified_app_key(product.id), number->second, std::move(label),
            listed != nullptr ? listed->order : std::numeric_limits<std::int32_t>::max(), position};
  }

  const catalog::Brand* record_ = nullptr;
  std::shared_ptr<const catalog::CatalogProducts> products_;  // held, so its address names it
  const text::Language* language_ = nullptr;
  std::vector<ProductFacts> in_record_;  // one per product of the record, in its order
  std::unordered_map<const catalog::KnownProduct*, ProductFacts> others_;
  std::vector<ProductFacts*> by_key_;  // every entry in key order; empty when stale
  std::map<std::string, std::uint32_t, std::less<>> category_numbers_;
  std::vector<std::string> category_names_;
};

bool is_hidden(const LauncherApp& app, const AppRow& row) {
  return app.settings.hidden.contains(row.id());
}

bool counts_as_installed(UpdateState state) {
  return state == UpdateState::UpToDate || state == UpdateState::UpdateAvailable ||
         state == UpdateState::InstalledUnknown;
}

// One row as every section sees it, worked out once per call.
struct RowFacts {
  std::size_t position = 0;
  const ProductFacts* product = nullptr;
  bool hidden = false;
  bool installed = false;
  bool update = false;
  bool is_new = false;
};

RowFacts facts_of_row(const ViewContext& world, const LauncherApp& app, const ProductFacts& product,
                      const AppRow& row, std::size_t position, bool seen) {
  const UpdateState state = update_target_of(world, row, app.can_install);
  return {position,
          &product,
          is_hidden(app, row),
          counts_as_installed(state),
          state == UpdateState::UpdateAvailable,
          app.settings.vakro.seen_initialized && !seen};
}

bool includes(const FactsTable& table, const RowFacts& row, std::string_view key) {
  if (key == "hidden") return row.hidden;
  if (row.hidden) return false;
  if (key == "installed") return row.installed;
  if (key == "updates") return row.update;
  if (key == "new") return row.is_new;
  if (key.size() >= kCategoryPrefix.size() && key.starts_with(kCategoryPrefix)) {
    return table.category_name(row.product->category) == key.substr(kCategoryPrefix.size());
  }
  return true;
}

// Which rows a search matched: by the product's place in the record, or
// by id for a row of another record.
class RowMatches {
 public:
  explicit RowMatches(const SearchAnswer& answer) : answer_(&answer) {}
  explicit RowMatches(const std::vector<std::string>& ids) : ids_(ids.begin(), ids.end()) {}

  bool holds(const ProductFacts& facts, const AppRow& row) {
    if (answer_ == nullptr) return ids_.contains(row.id());
    if (facts.position < answer_->matched.size()) return answer_->matched[facts.position];
    if (ids_.empty()) ids_.insert(answer_->ids.begin(), answer_->ids.end());
    return ids_.contains(row.id());
  }

 private:
  const SearchAnswer* answer_ = nullptr;
  std::unordered_set<std::string_view> ids_;
};

// The rows among `matches` (every row without them), in catalogue order
// (then row position).
std::vector<RowFacts> matched_rows(const ViewContext& world, const LauncherApp& app, FactsTable& table,
                                   RowMatches* matches) {
  std::vector<const ProductFacts*> products;
  products.reserve(app.apps.size());
  for (const AppRow& row : app.apps) products.push_back(&table.of(*row.product));
  const auto& vakro = app.settings.vakro;
  if (vakro.seen_initialized) table.mark_seen(vakro.seen_apps);
  std::vector<RowFacts> rows;
  rows.reserve(app.apps.size());
  for (std::size_t position = 0; position < app.apps.size(); ++position) {
    const AppRow& row = app.apps[position];
    const ProductFacts& product = *products[position];
    if (matches != nullptr && !matches->holds(product, row)) continue;
    rows.push_back(facts_of_row(world, app, product, row, position, product.seen));
  }
  const auto ordering = [](const RowFacts& a, const RowFacts& b) {
    return catalogue_ordering({a.position, a.product->order, {}}, {b.position, b.product->order, {}});
  };
  // Rows mostly stand in catalogue order already.
  if (!std::is_sorted(rows.begin(), rows.end(), ordering))
    std::stable_sort(rows.begin(), rows.end(), ordering);
  return rows;
}

// The rows that match the pane's search text. A blank text matches every
// product, so it needs no search.
std::vector<RowFacts> pane_rows(const ViewContext& world, const LauncherApp& app, FactsTable& table,
                                std::string_view query) {
  if (unicode::trim_white_space(query).empty()) return matched_rows(world, app, table, nullptr);
  const std::shared_ptr<const SearchAnswer> answer = search_answer(world, query);
  RowMatches matches(*answer);
  return matched_rows(world, app, table, &matches);
}

}  // namespace

std::vector<NavigationEntry> navigation_entries(const ViewContext& world, const LauncherApp& app) {
  return navigation_entries(world, app, app.pane_query);
}

std::vector<NavigationEntry> navigation_entries(const ViewContext& world, const LauncherApp& app,
                                                std::string_view query) {
  FactsTable& table = FactsTable::current(world);
  const std::vector<RowFacts> rows = pane_rows(world, app, table, query);
  std::vector<NavigationEntry> entries{
      {"all", std::string(text::tr("All apps")), "\u25A6"},
      {"installed", std::string(text::tr("Installed")), "\u2713"},
      {"updates", std::string(text::tr("Updates available")), "\u21BB"},
      {"new", std::string(text::tr("New")), "\u2726"},
  };
  constexpr std::size_t kAll = 0, kInstalled = 1, kUpdates = 2, kNew = 3;

  // One entry per English category name, the first product's label winning,
  // in byte order of the names.
  std::vector<const std::string*> labels;
  const auto note_category = [&](const ProductFacts& facts) {
    if (labels.size() <= facts.category) labels.resize(table.category_count(), nullptr);
    if (labels[facts.category] == nullptr) labels[facts.category] = &facts.category_label;
  };
  for (const AppRow& row : app.apps) note_category(table.of(*row.product));
  note_category(table.of(world.record().launcher));
  std::vector<std::uint32_t> categories;
  for (std::uint32_t number = 0; number < labels.size(); ++number) {
    if (labels[number] != nullptr) categories.push_back(number);
  }
  std::sort(categories.begin(), categories.end(), [&table](std::uint32_t a, std::uint32_t b) {
    return table.category_name(a) < table.category_name(b);
  });
  std::vector<std::size_t> entry_of_category(labels.size(), 0);
  for (const std::uint32_t number : categories) {
    entry_of_category[number] = entries.size();
    entries.push_back({std::string(kCategoryPrefix) + table.category_name(number), *labels[number], ""});
  }
  std::optional<std::size_t> hidden_entry;
  if (std::any_of(app.apps.begin(), app.apps.end(), [&](const AppRow& row) { return is_hidden(app, row); })) {
    hidden_entry = entries.size();
    entries.push_back({"hidden", std::string(text::tr("Hidden")), "\u25CC"});
  }

  // One pass over the matching rows counts every section.
  const auto count = [&entries](std::size_t entry, const RowFacts& row) {
    ++entries[entry].count;
    entries[entry].emphasised = entries[entry].emphasised || row.is_new;
  };
  for (const RowFacts& row : rows) {
    if (row.hidden) {
      if (hidden_entry) count(*hidden_entry, row);
      continue;
    }
    count(kAll, row);
    if (row.installed) count(kInstalled, row);
    if (row.update) count(kUpdates, row);
    if (row.is_new) count(kNew, row);
    count(entry_of_category[row.product->category], row);
  }
  entries[kUpdates].emphasised = entries[kUpdates].count != 0;
  return entries;
}

bool navigation_includes(const ViewContext& world, const LauncherApp& app, const AppRow& row,
                         std::string_view key) {
  FactsTable& table = FactsTable::current(world);
  const ProductFacts& product = table.of(*row.product);
  return includes(
      table, facts_of_row(world, app, product, row, 0, app.settings.vakro.seen_apps.contains(product.key)),
      key);
}

std::vector<std::string> navigation_members(const ViewContext& world, const LauncherApp& app,
                                            std::string_view key, const std::vector<std::string>& matches) {
  std::vector<std::string> ids;
  if (matches.empty()) return ids;
  FactsTable& table = FactsTable::current(world);
  RowMatches matching(matches);
  for (const RowFacts& row : matched_rows(world, app, table, &matching)) {
    if (includes(table, row, key)) ids.push_back(app.apps[row.position].id());
  }
  return ids;
}

std::vector<std::string> navigation_app_ids(const ViewContext& world, const LauncherApp& app,
                                            std::string_view key) {
  FactsTable& table = FactsTable::current(world);
  std::vector<std::string> ids;
  for (const RowFacts& row : pane_rows(world, app, table, app.pane_query)) {
    if (includes(table, row, key)) ids.push_back(app.apps[row.position].id());
  }
  return ids;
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

CardSeenTimes& card_seen_times(FrameContext& context) {
  if (CardSeenTimes* kept = context.get<CardSeenTimes>(kCardSeenTimesId)) return *kept;
  context.put(kCardSeenTimesId, CardSeenTimes{});
  return *context.get<CardSeenTimes>(kCardSeenTimesId);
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
