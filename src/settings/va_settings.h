#pragma once
// The nested settings record: the schedule of automatic checks, per-app
// automatic updates, two behaviour switches, the configured repositories,
// the navigation pane, the apps already seen and the one-time tray notice.
// Owned by the main thread's settings record; other threads get copies.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/repository_config.h"
#include "settings/repository_list.h"
#include "settings/text_reader.h"
#include "settings/text_writer.h"

namespace vakro::settings {

// Stored by name; held as the variant's position. The settings page offers
// the first three; the last three are schedules of an earlier version that
// the record keeps as decoded.
enum class AutoCheck : std::uint8_t {
  Never = 0,
  OnStart = 1,
  EveryHours = 2,
  Off = 3,     // means Never
  Daily = 4,   // means EveryHours with 24 hours
  Weekly = 5,  // means EveryHours with 168 hours
};

// The members hold the defaults; the repository list starts with the
// built-in repository alone.
struct VaSettings {
  AutoCheck automatic_checks = AutoCheck::EveryHours;
  bool check_on_start = true;
  std::uint16_t check_hours = 6;                 // any value stays as stored
  std::map<std::string, bool> auto_update_apps;  // product id -> "Update automatically"
  bool keep_installers = false;
  bool reduce_motion = false;
  std::vector<RepositoryConfig> repositories{builtin_repository()};  // user's order; the earlier wins
  bool navigation_visible = true;
  std::uint16_t navigation_width = 230;  // logical pixels
  std::string selected_navigation = "all";
  std::set<std::string> seen_apps;  // product ids already shown
  bool seen_initialized = false;
  bool tray_notice_shown = false;

  bool operator==(const VaSettings&) const = default;
};

VaSettings default_va_settings();

// Read from the settings text: the optional name "VaSettings", "(", the
// fields, ")". Missing fields take their defaults, unknown fields are
// skipped; a repeated field, an unknown variant or an ill-formed value fails.
[[nodiscard]] Result<VaSettings> deserialize_va_settings(TextReader& reader);
// Likewise with the name "RepositoryConfig"; missing fields take the values
// of a default-constructed RepositoryConfig.
[[nodiscard]] Result<RepositoryConfig> deserialize_repository_config(TextReader& reader);

// Writes the record in place: its fields in stored order, no type name.
void write_va_settings(TextWriter& writer, const VaSettings& settings);
void write_repository_config(TextWriter& writer, const RepositoryConfig& repository);

}  // namespace vakro::settings
