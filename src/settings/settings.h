#pragma once
// The launcher window's settings record: every preference of the settings
// page, the library views and the tray, and the little state the window
// keeps between runs. It is stored as the compact settings text under the
// key "settings" of the window host's persisted state, and a stored record
// decodes leniently: missing fields take their defaults, unknown fields are
// skipped, while a repeated field, an unknown variant or an ill-formed value
// rejects the whole text. Owned and used by the main thread only.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/package_kind.h"
#include "settings/persisted_state.h"
#include "settings/text_reader.h"
#include "settings/va_settings.h"

namespace vakro::settings {

using model::kPackageKindNames;
using model::PackageKind;

// Every enumeration is stored by its variant's name and held as its position.
enum class ViewMode : std::uint8_t { Grid = 0, Table = 1 };
enum class Filter : std::uint8_t { All = 0, Installed = 1, Updates = 2, NotInstalled = 3, Hidden = 4 };
// "InspiredBy" also reads as Suite; Suite is always written as "Suite".
enum class SortKey : std::uint8_t {
  Suite = 0,
  Name = 1,
  Status = 2,
  Installed = 3,
  Latest = 4,
  Released = 5
};
enum class ThemeChoice : std::uint8_t { System = 0, Dark = 1, Light = 2 };
// The schedule of the release-information road; the signed channel follows
// the nested record's schedule.
enum class CheckEvery : std::uint8_t { Hour = 0, FourHours = 1, Day = 2, Never = 3 };

inline constexpr std::string_view kSettingsKey = "settings";

// The members hold the defaults, in stored order.
struct Settings {
  VaSettings vakro;
  ViewMode view = ViewMode::Grid;
  Filter filter = Filter::All;
  SortKey sort = SortKey::Suite;
  bool sort_descending = false;
  ThemeChoice theme = ThemeChoice::System;
  std::string language = "auto";  // "auto" or an interface language's code
  bool close_to_tray = true;
  bool show_on_current_desktop = true;
  CheckEvery check_every = CheckEvery::Hour;
  bool auto_update = false;
  bool notify = true;
  bool prereleases = false;
  std::vector<PackageKind> preferred_kinds;  // first preferred first; repeats kept
  std::set<std::string> dismissed_notices;
  std::map<std::string, std::string> notified;  // product id -> version already notified
  std::optional<std::int64_t> last_check;       // Unix seconds
  std::set<std::string> hidden;                 // product ids hidden from the library

  bool operator==(const Settings&) const = default;
};

Settings default_settings();

// The compact settings text: one line, fields in stored order.
[[nodiscard]] Result<std::string> serialize_settings(const Settings& settings);

// Reads a whole stored text: an optional name "Settings", the record, then
// nothing but white space and comments. No part of a failed text survives.
[[nodiscard]] Result<Settings> deserialize_settings(std::string_view text);

// Stores the compact text under "settings"; on an encoding failure logs an
// error and stores nothing, so the previous entry stays.
void save_settings_value(TextStore& store, const Settings& settings);

// Where a stored settings text that did not decode is kept: beside the
// persisted-state file, named like it with ".rejected" appended.
std::filesystem::path rejected_settings_path(const std::filesystem::path& state_file);

// Replaces the file at `copy` with `text`; the error text when it could not.
// The settings hold no file of their own: the caller hands in the writer
// (platform/text_file.h's write_file_atomically for the persisted state).
using WriteRejectedCopy =
    std::function<std::expected<void, std::string>(const std::filesystem::path& copy, std::string_view text)>;

// The settings the window starts with: the decoded `stored` text, or the
// defaults when there is none (silently) or it does not decode. A text that
// does not decode is logged at debug level with its error and, when the
// persisted state has a file and a writer is given, copied to
// rejected_settings_path through `write_copy` (replacing an earlier copy)
// before a save can overwrite it;
// the copy, or the failure to make it, is logged as a warning.
[[nodiscard]] Settings load_settings(std::optional<std::string_view> stored,
                                     const std::optional<std::filesystem::path>& state_file,
                                     const WriteRejectedCopy& write_copy);

}  // namespace vakro::settings
