/*
 * Converts the settings record to its compact text and back, and decides which settings the window
 * starts with. Reading goes through a table of field readers that fill a default record, and
 * writing emits the same field names in a fixed sequence, so the two have to change together.
 * Loading builds on the decoder: when it fails, the defaults are returned and the undecoded text
 * can be handed to the caller's writer.
 */
#include "settings/settings.h"

#include <array>

#include "base/json_decode.h"
#include "base/log.h"
#include "settings/text_writer.h"

namespace vakro::settings {
namespace {

using json::assign;

constexpr std::string_view kLogTarget = "VakroLauncher::settings_file";

// In these tables a name's position is its enumerator's value. Reordering one would give stored
// names another meaning, and a new enumerator needs its name at the matching place.
constexpr std::array<std::string_view, 2> kViewModeNames{"Grid", "Table"};
constexpr std::array<std::string_view, 5> kFilterNames{"All", "Installed", "Updates", "NotInstalled",
                                                       "Hidden"};
// Used for writing only, which is why the older accepted name is missing here; reading goes
// through the longer table below.
constexpr std::array<std::string_view, 6> kSortKeyNames{"Suite",     "Name",   "Status",
                                                        "Installed", "Latest", "Released"};
// What the reader accepts for SortKey, in the order its errors list them.
constexpr std::array<std::string_view, 7> kSortKeyReadNames{"InspiredBy", "Suite",  "Name",    "Status",
                                                            "Installed",  "Latest", "Released"};
constexpr std::array<std::string_view, 3> kThemeChoiceNames{"System", "Dark", "Light"};
constexpr std::array<std::string_view, 4> kCheckEveryNames{"Hour", "FourHours", "Day", "Never"};

Result<SortKey> read_sort_key(TextReader& reader) {
  // "InspiredBy" is the first accepted name and means Suite.
  auto index = reader.read_variant("SortKey", kSortKeyReadNames);
  if (!index) return std::unexpected(index.error());
  // The accepted names sit one place later than the enumerators: "Status" is read at index 3 and
  // becomes value 2, SortKey::Status. Index 0 has to be caught first, as subtracting one from it
  // would wrap around.
  return *index == 0 ? SortKey::Suite : static_cast<SortKey>(*index - 1);
}

// Appends kinds in the order read, since that order is the preference. An empty list gives an
// empty vector, and one unknown name fails the whole list.
Result<std::vector<PackageKind>> read_package_kinds(TextReader& reader) {
  std::vector<PackageKind> kinds;
  auto read = reader.read_list([&]() -> Result<void> {
    auto kind = read_enum<PackageKind>(reader, "PackageKind", kPackageKindNames);
    if (!kind) return std::unexpected(kind.error());
    kinds.push_back(*kind);
    return {};
  });
  if (!read) return std::unexpected(read.error());
  return kinds;
}

// Starts from the defaults and lets each field reader overwrite one member, so a field absent from
// the text keeps its default. On failure only the error is returned and the partly filled record
// is discarded.
Result<Settings> read_settings_record(TextReader& reader) {
  Settings out = default_settings();
  // The readers capture `out` and `reader` by reference, so the table is good only within this
  // call. A new setting needs a row here, a larger array size and a matching field in
  // write_settings; with one side missing, its value would be back at the default after a save and
  // load.
  const std::array<FieldReader, 18> fields{{
      {"vakro", false, [&] { return assign(out.vakro, deserialize_va_settings(reader)); }},
      {"view", false,
       [&] { return assign(out.view, read_enum<ViewMode>(reader, "ViewMode", kViewModeNames)); }},
      {"filter", false,
       [&] { return assign(out.filter, read_enum<Filter>(reader, "Filter", kFilterNames)); }},
      {"sort", false, [&] { return assign(out.sort, read_sort_key(reader)); }},
      {"sort_descending", false, [&] { return assign(out.sort_descending, reader.read_bool()); }},
      {"theme", false,
       [&] { return assign(out.theme, read_enum<ThemeChoice>(reader, "ThemeChoice", kThemeChoiceNames)); }},
      {"language", false, [&] { return assign(out.language, reader.read_text()); }},
      {"close_to_tray", false, [&] { return assign(out.close_to_tray, reader.read_bool()); }},
      {"show_on_current_desktop", false,
       [&] { return assign(out.show_on_current_desktop, reader.read_bool()); }},
      {"check_every", false,
       [&] {
         return assign(out.check_every, read_enum<CheckEvery>(reader, "CheckEvery", kCheckEveryNames));
       }},
      {"auto_update", false, [&] { return assign(out.auto_update, reader.read_bool()); }},
      {"notify", false, [&] { return assign(out.notify, reader.read_bool()); }},
      {"prereleases", false, [&] { return assign(out.prereleases, reader.read_bool()); }},
      {"preferred_kinds", false, [&] { return assign(out.preferred_kinds, read_package_kinds(reader)); }},
      {"dismissed_notices", false, [&] { return assign(out.dismissed_notices, read_text_set(reader)); }},
      {"notified", false, [&] { return assign(out.notified, read_text_map(reader)); }},
      {"last_check", false, [&] { return assign(out.last_check, read_optional_i64(reader)); }},
      {"hidden", false, [&] { return assign(out.hidden, read_text_set(reader)); }},
  }};
  if (auto read = reader.read_record("Settings", fields); !read) return std::unexpected(read.error());
  return out;
}

// Every field name is followed by exactly one value. The names must equal those in the reader's
// table, because a name unknown there is skipped on load and its value lost.
void write_settings(TextWriter& writer, const Settings& settings) {
  writer.begin_record();
  writer.field("vakro");
  write_va_settings(writer, settings.vakro);
  writer.field("view");
  write_enum(writer, kViewModeNames, settings.view);
  writer.field("filter");
  write_enum(writer, kFilterNames, settings.filter);
  writer.field("sort");
  write_enum(writer, kSortKeyNames, settings.sort);
  writer.field("sort_descending");
  writer.boolean(settings.sort_descending);
  writer.field("theme");
  write_enum(writer, kThemeChoiceNames, settings.theme);
  writer.field("language");
  writer.text(settings.language);
  writer.field("close_to_tray");
  writer.boolean(settings.close_to_tray);
  writer.field("show_on_current_desktop");
  writer.boolean(settings.show_on_current_desktop);
  writer.field("check_every");
  write_enum(writer, kCheckEveryNames, settings.check_every);
  writer.field("auto_update");
  writer.boolean(settings.auto_update);
  writer.field("notify");
  writer.boolean(settings.notify);
  writer.field("prereleases");
  writer.boolean(settings.prereleases);
  writer.field("preferred_kinds");
  writer.begin_list();
  for (const PackageKind kind : settings.preferred_kinds) write_enum(writer, kPackageKindNames, kind);
  writer.end_list();
  writer.field("dismissed_notices");
  write_texts(writer, settings.dismissed_notices);
  writer.field("notified");
  writer.begin_map();
  // The map iterates in key order, as the sets do, so equal settings give the same text whatever
  // order their entries were added in.
  for (const auto& [product, version] : settings.notified) {
    writer.text(product);
    writer.text(version);
  }
  writer.end_map();
  writer.field("last_check");
  write_optional_i64(writer, settings.last_check);
  writer.field("hidden");
  write_texts(writer, settings.hidden);
  writer.end_record();
}

// Returns nothing, because failing to keep the copy must not stop the window from starting: both
// outcomes end in a warning and the caller goes on to the defaults.
void keep_rejected_copy(std::string_view text, const std::filesystem::path& state_file,
                        const WriteRejectedCopy& write_copy) {
  const std::filesystem::path copy = rejected_settings_path(state_file);
  if (auto written = write_copy(copy, text); !written) {
    log::warn(kLogTarget, "stored settings did not decode and could not be kept: {}", written.error());
    return;
  }
  log::warn(kLogTarget,
            "stored settings did not decode; the defaults apply and the stored text is kept in {}",
            copy.string());
}

}  // namespace

// The values come from the member initialisers of Settings, so a default is changed there, for new
// records and for missing fields alike.
Settings default_settings() {
  return Settings{};
}

Result<std::string> serialize_settings(const Settings& settings) {
  TextWriter writer;
  write_settings(writer, settings);
  // Writing the fields reports nothing on the way; an encoding failure comes out here. The writer
  // is given up by this call and not used again.
  return std::move(writer).finish();
}

Result<Settings> deserialize_settings(std::string_view text) {
  TextReader reader(text);
  auto settings = read_settings_record(reader);
  if (!settings) return settings;
  // A record that read well is still rejected when another token follows it.
  if (auto rest = reader.finish(); !rest) return std::unexpected(rest.error());
  return settings;
}

void save_settings_value(TextStore& store, const Settings& settings) {
  // Encoding is complete before the store is touched, so a failure cannot leave a partial entry.
  auto text = serialize_settings(settings);
  if (!text) {
    log::error(kLogTarget, "couldn't encode the settings: {}", text.error().to_string());
    return;
  }
  store.set_text(kSettingsKey, std::move(*text));
}

std::filesystem::path rejected_settings_path(const std::filesystem::path& state_file) {
  // Appending with += extends the file name instead of adding a path component: "window-state.txt"
  // becomes "window-state.txt.rejected".
  std::filesystem::path copy = state_file;
  copy += ".rejected";
  return copy;
}

Settings load_settings(std::optional<std::string_view> stored,
                       const std::optional<std::filesystem::path>& state_file,
                       const WriteRejectedCopy& write_copy) {
  // No stored text is the ordinary first start, so it is neither logged nor copied. An empty
  // stored text is different: it goes to the decoder.
  if (!stored) return default_settings();
  auto settings = deserialize_settings(*stored);
  if (settings) return std::move(*settings);
  log::debug(kLogTarget, "stored settings do not decode: {}", settings.error().to_string());
  // An empty writer function tests false, so without a writer or a file path only the debug line
  // records the failure.
  if (state_file && write_copy) keep_rejected_copy(*stored, *state_file, write_copy);
  return default_settings();
}

}  // namespace vakro::settings
