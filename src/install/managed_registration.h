#pragma once
// Managed-update registrations: the apps whose updates the launcher takes
// over. The registration that counts is the default value (REG_SZ, the
// version) of HKEY_CURRENT_USER\Software\Vakro\Launcher\Managed\<id>; the
// marker data/"managed"/<id>.json beside it holds the whole record with the
// time it was written. The marker is written first, so a failed registry
// write leaves the older version in force.
//
// Every operation runs on the calling thread, keeps no state, stops at its
// first failure and returns one English text. Jobs call them under the
// operation lock; the consent publication calls `ensure` without it.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "store/user_dirs.h"

namespace vakro::install {

inline constexpr std::string_view kManagedKey = "Software\\Vakro\\Launcher\\Managed";
inline constexpr std::string_view kManagedUpdater = "vezuzorari-cli";
inline constexpr std::size_t kMaxManagedMarkerBytes = 4096;

struct ManagedInstall {
  std::uint32_t schema = 1;
  std::string product;
  std::string version;
  std::string updater{kManagedUpdater};
  std::int64_t recorded_at = 0;  // Unix seconds; 0 when rebuilt from the registry

  bool operator==(const ManagedInstall&) const = default;
};

// The machine the registrations live on: the registry and the clock.
struct ManagedContext {
  platform::Registry* registry = nullptr;  // none: platform::machine_registry()
  const platform::Clock* clock = nullptr;  // none: platform::system_clock()

  [[nodiscard]] platform::Registry& registry_in_use() const;
  [[nodiscard]] std::int64_t now() const;  // never before 1970
};

using ManagedOutcome = std::expected<void, std::string>;

// "{", one line per field indented by two spaces, "}", no final line feed.
[[nodiscard]] std::string format_managed_marker(const ManagedInstall& record);
// An object with each of the five keys once (others skipped) or an array of
// the five values; nothing but white space after it.
[[nodiscard]] json::Result<ManagedInstall> parse_managed_marker(std::string_view text);

// "Unsafe managed product identifier".
[[nodiscard]] std::expected<std::filesystem::path, std::string> managed_marker_path(
    const store::UserDirs& dirs, std::string_view product_id);
// The id rule, then, when a version is given, the version rule ("Invalid
// managed product version": 1 to 128 bytes of UTF-8 without control
// characters).
[[nodiscard]] ManagedOutcome validate_managed_fields(std::string_view product_id,
                                                     std::optional<std::string_view> version);
// Nothing there, or an ordinary file. A folder, a link, a FIFO, a socket or
// a device: "Managed state must be an ordinary file"; a status that cannot
// be read: "Could not inspect managed state (...)".
[[nodiscard]] ManagedOutcome check_managed_state_file(const std::filesystem::path& path);

// None when the registry holds no registration; otherwise the marker's
// record when it agrees with the registry's version, else one rebuilt from
// the registry with `recorded_at` 0.
[[nodiscard]] std::expected<std::optional<ManagedInstall>, std::string> read_managed_registration(
    const store::UserDirs& dirs, std::string_view product_id, const ManagedContext& context = {});
[[nodiscard]] ManagedOutcome record_managed_registration(const store::UserDirs& dirs,
                                                         std::string_view product_id,
                                                         std::string_view version,
                                                         const ManagedContext& context = {});
// Records unless a registration of that version reads back.
[[nodiscard]] ManagedOutcome ensure_managed_registration(const store::UserDirs& dirs,
                                                         std::string_view product_id,
                                                         std::string_view version,
                                                         const ManagedContext& context = {});
[[nodiscard]] ManagedOutcome verify_managed_registration(const store::UserDirs& dirs,
                                                         std::string_view product_id,
                                                         std::string_view expected_version,
                                                         const ManagedContext& context = {});
// Deletes the marker and the product's key (not a tree); what is absent
// counts as removed.
[[nodiscard]] ManagedOutcome remove_managed_registration(const store::UserDirs& dirs,
                                                         std::string_view product_id,
                                                         const ManagedContext& context = {});

}  // namespace vakro::install
