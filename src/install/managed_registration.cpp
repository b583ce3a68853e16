/*
 * Keeps the note that an app's updates are managed by the launcher, in two places: a registry
 * value of the current user and a JSON marker in the data folder. The registry decides whether an
 * app is registered and at which version; the marker adds details and counts just when its version
 * agrees. Writing goes marker first, registry last, so a write that breaks off leaves the
 * registry's older answer in force. Ids and versions are checked before they become part of a
 * path, a key or a stored record.
 */
#include "install/managed_registration.h"

#include <system_error>

#include <fmt/format.h>

#include "base/json_decode.h"
#include "base/json_writer.h"
#include "base/unicode.h"
#include "install/registry_text.h"
#include "install/staged_file.h"
#include "platform/file_steps.h"
#include "platform/real_directory.h"
#include "platform/system_registry.h"
#include "store/user_dirs.h"

namespace vakro::install {
namespace {

namespace fs = std::filesystem;
using platform::RegistryErrorCode;

// Counted in bytes, not characters: 128 ASCII letters pass, while 65 letters of two bytes each
// make 130 and are refused.
constexpr std::size_t kMaxVersionBytes = 128;
constexpr std::string_view kUnsupported = "Unsupported managed marker";

// Takes the text as it is, so braces in it have no meaning. The overload with a cause treats its
// first argument as a format.
std::unexpected<std::string> failure(std::string_view text) {
  return std::unexpected(std::string(text));
}

// The format needs one {} for the cause. fmt::runtime turns off the check at compile time, so a
// malformed format would throw when the error is reported.
std::unexpected<std::string> failure(std::string_view format, std::string_view cause) {
  return std::unexpected(fmt::format(fmt::runtime(format), cause));
}

// The id becomes a part of the key path, where a backslash would lead to a deeper key. The
// functions that call this have checked the id first.
std::string product_key(std::string_view product_id) {
  return fmt::format("{}\\{}", kManagedKey, product_id);
}

// Covers U+0000 to U+001F and U+007F to U+009F. A line break (0x0A) is a control character, a
// space (0x20) is not.
bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

// The marker's folder, made a real directory, and the marker checked.
std::expected<fs::path, std::string> checked_marker_path(const store::UserDirs& dirs,
                                                         std::string_view product_id) {
  auto marker = managed_marker_path(dirs, product_id);
  if (!marker) return marker;
  if (!marker->has_parent_path()) return failure("Managed state has no parent");
  if (auto ensured = platform::ensure_real_directory(marker->parent_path(), platform::FolderNaming::ByPath);
      !ensured)
    return std::unexpected(ensured.error());
  // A marker that doesn't exist passes, so the same path serves for a first write as well as for
  // reading.
  if (auto checked = check_managed_state_file(*marker); !checked) return std::unexpected(checked.error());
  return marker;
}

// The marker's record; none when there is no marker.
std::expected<std::optional<ManagedInstall>, std::string> read_marker(const fs::path& marker) {
  // A link put in the marker's place is not followed; the open fails and is reported as an error,
  // not as a missing marker.
  const auto opened = platform::open_no_follow(marker);
  if (!opened) {
    if (opened.error() == std::errc::no_such_file_or_directory) return std::nullopt;
    return failure("Could not read managed marker ({})", opened.error().message());
  }
  // Asked of the opened file and not of the path, so the facts belong to the very file that is
  // read below, even if the path is swapped meanwhile.
  const auto facts = platform::facts_of(*opened);
  if (!facts) return failure("Could not inspect managed marker ({})", facts.error().message());
  if (facts->kind != platform::FileKind::Regular || facts->size > kMaxManagedMarkerBytes)
    return failure("Managed marker exceeds its size limit or is not an ordinary file");
  if (auto checked = check_managed_state_file(marker); !checked) return std::unexpected(checked.error());
  // One byte more than allowed is asked for, so a file that grew after the size check shows itself
  // by exceeding the limit and isn't quietly cut off.
  const auto text = platform::read_up_to(*opened, kMaxManagedMarkerBytes + 1);
  if (!text) return failure("Could not read managed marker ({})", text.error().message());
  if (text->size() > kMaxManagedMarkerBytes) return failure("Managed marker exceeds its size limit");
  auto record = parse_managed_marker(*text);
  if (!record) return failure("Invalid managed marker");
  return std::optional<ManagedInstall>(std::move(*record));
}

}  // namespace

// A context without a registry means the machine's real one; setting the pointer lets a caller put
// another in its place.
platform::Registry& ManagedContext::registry_in_use() const {
  return registry != nullptr ? *registry : platform::machine_registry();
}

// A clock set before 1970 gives negative seconds; these are stored as 0.
std::int64_t ManagedContext::now() const {
  const std::int64_t seconds = (clock != nullptr ? *clock : platform::system_clock()).unix_seconds();
  return seconds < 0 ? 0 : seconds;
}

std::string format_managed_marker(const ManagedInstall& record) {
  json::Writer writer(json::Style::Pretty);
  writer.begin_object()
      .key("schema")
      .unsigned_integer(record.schema)
      .key("product")
      .string(record.product)
      .key("version")
      .string(record.version)
      .key("updater")
      .string(record.updater)
      .key("recorded_at")
      .integer(record.recorded_at)
      .end_object();
  return writer.take();
}

// The five fields must be present with the right types, but their values are not judged here. A
// marker with schema 2 parses and is refused later by read_managed_registration.
json::Result<ManagedInstall> parse_managed_marker(std::string_view text) {
  return json::read_document(text, [](const json::Value& root) -> json::Result<ManagedInstall> {
    ManagedInstall record;
    using json::into;
    using json::Presence;
    const json::Field fields[] = {
        {"schema", Presence::Required, into(record.schema, json::read_u32)},
        {"product", Presence::Required, into(record.product, json::read_string)},
        {"version", Presence::Required, into(record.version, json::read_string)},
        {"updater", Presence::Required, into(record.updater, json::read_string)},
        {"recorded_at", Presence::Required, into(record.recorded_at, json::read_i64)},
    };
    return json::read_record_into(root, {.name = "struct ManagedInstall"}, fields, record);
  });
}

std::expected<fs::path, std::string> managed_marker_path(const store::UserDirs& dirs,
                                                         std::string_view product_id) {
  // The id becomes the file name, so it is checked before the path is built. An id of "abc" gives
  // managed/abc.json under the data folder.
  if (!store::is_safe_product_id(product_id)) return failure("Unsafe managed product identifier");
  return dirs.data / "managed" / fmt::format("{}.json", product_id);
}

// Without a version just the id is checked. A version must have 1 to 128 bytes of valid UTF-8 and
// no control characters, so "1.2" passes while an empty text or "1.2" with a line break after it
// fails.
ManagedOutcome validate_managed_fields(std::string_view product_id, std::optional<std::string_view> version) {
  if (!store::is_safe_product_id(product_id)) return failure("Unsafe managed product identifier");
  if (!version) return {};
  bool valid = !version->empty() && version->size() <= kMaxVersionBytes && unicode::is_valid_utf8(*version);
  // next_code_point moves `at` forward, which is why the loop has no step of its own. It runs just
  // when the text has proved to be valid UTF-8, and stops at the first control character.
  for (std::size_t at = 0; valid && at < version->size();)
    valid = !is_control(unicode::next_code_point(*version, at));
  if (!valid) return failure("Invalid managed product version");
  return {};
}

ManagedOutcome check_managed_state_file(const fs::path& path) {
  std::error_code error;
  // symlink_status describes the link itself and not its target, so a link to an ordinary file is
  // refused too.
  const fs::file_status status = fs::symlink_status(path, error);
  // Comes before the test of `error`, which may be set for a missing path as well; a missing file
  // is fine here.
  if (status.type() == fs::file_type::not_found) return {};
  if (error) return failure("Could not inspect managed state ({})", error.message());
  // Anything but a file (a folder, a link, a FIFO, a socket, a device) is
  // refused: opening some of them could hang or lead elsewhere.
  if (!fs::is_regular_file(status)) return failure("Managed state must be an ordinary file");
  return {};
}

// Returns none when the app isn't registered, and an error when the registration can't be read or
// contradicts itself. Callers must keep the two apart: the first may be filled in, the second
// shouldn't be overwritten blindly.
std::expected<std::optional<ManagedInstall>, std::string> read_managed_registration(
    const store::UserDirs& dirs, std::string_view product_id, const ManagedContext& context) {
  if (!store::is_safe_product_id(product_id)) return failure("Unsafe managed product identifier");
  const platform::Registry& registry = context.registry_in_use();
  const auto key = registry.open_key(platform::kCurrentUser, product_key(product_id));
  if (!key) {
    // No key means not registered, even if a marker file is still there; the marker isn't looked
    // at.
    if (key.error().code == RegistryErrorCode::NotFound) return std::nullopt;
    return failure("Could not read managed registry key ({})", key.error().message);
  }
  // The empty name reads the key's default value, the same one that record_managed_registration
  // writes.
  const auto value = key->read_value("");
  if (!value) {
    if (value.error().code == RegistryErrorCode::NotFound) return std::nullopt;
    return failure("Could not read managed registry value ({})", value.error().message);
  }
  const std::optional<std::string> version = registry_text(*value);
  if (!version) return failure("Could not read managed registry value ({})", "the value is not a string");
  if (auto valid = validate_managed_fields(product_id, *version); !valid)
    return std::unexpected(valid.error());

  const auto marker_path = checked_marker_path(dirs, product_id);
  if (!marker_path) return std::unexpected(marker_path.error());
  auto marker = read_marker(*marker_path);
  if (!marker) return std::unexpected(marker.error());
  if (*marker) {
    const ManagedInstall& record = **marker;
    if (auto valid = validate_managed_fields(record.product, record.version); !valid)
      return std::unexpected(valid.error());
    // A marker for another product, schema or updater is an error and doesn't count as missing, so
    // ensure_managed_registration won't write over it.
    if (record.product != product_id || record.schema != 1 || record.updater != kManagedUpdater)
      return failure(kUnsupported);
    // Both places agree, so the marker is returned, with the time it was recorded.
    if (record.version == *version) return marker;
  }
  // With no marker, or one of another version, the registry wins. Registry 2.1 and marker 2.0 give
  // a record of 2.1, with recorded_at left at its default.
  return std::optional<ManagedInstall>(
      ManagedInstall{.product = std::string(product_id), .version = *version});
}

// Writes both places, replacing what was there. If the registry step fails, the new marker stays
// but the old registry version still counts, so calling this again completes the job.
ManagedOutcome record_managed_registration(const store::UserDirs& dirs, std::string_view product_id,
                                           std::string_view version, const ManagedContext& context) {
  if (auto valid = validate_managed_fields(product_id, version); !valid) return valid;
  const ManagedInstall record{
      .product = std::string(product_id), .version = std::string(version), .recorded_at = context.now()};
  const auto marker = checked_marker_path(dirs, product_id);
  if (!marker) return std::unexpected(marker.error());
  const std::string text = format_managed_marker(record);
  // Staged in the marker's own folder, so the replace stays within one file system. Until then the
  // old marker is untouched, and a failed write doesn't leave half a file in its place.
  auto staged = StagedFile::create(marker->parent_path());
  if (!staged) return failure("Could not create managed marker ({})", staged.error().message());
  if (auto error = staged->write_text(text))
    return failure("Could not write managed marker ({})", error.message());
  // The content has to reach the disk before the replace, or a crash could leave the new name with
  // incomplete content.
  if (auto error = staged->flush()) return failure("Could not flush managed marker ({})", error.message());
  // Checked again, because the path may have changed while the staged file was written.
  if (auto checked = check_managed_state_file(*marker); !checked) return checked;
  if (auto error = staged->replace(*marker))
    return failure("Could not replace managed marker ({})", error.message());

  platform::Registry& registry = context.registry_in_use();
  const std::string key = product_key(product_id);
  if (auto created = registry.create_key(platform::kCurrentUser, key); !created)
    return failure("Could not open managed registry key ({})", created.error().message);
  if (auto written =
          registry.set_value(platform::kCurrentUser, key, "", platform::RegistryValue::sz(version));
      !written) {
    return failure("Could not write managed registry value ({})", written.error().message);
  }
  return {};
}

// Writes just when the registered version differs or nothing is registered, so repeated calls with
// the same version cost a read. A read error is passed on and nothing is written.
ManagedOutcome ensure_managed_registration(const store::UserDirs& dirs, std::string_view product_id,
                                           std::string_view version, const ManagedContext& context) {
  const auto read = read_managed_registration(dirs, product_id, context);
  if (!read) return std::unexpected(read.error());
  if (*read && (*read)->version == version) return {};
  return record_managed_registration(dirs, product_id, version, context);
}

// Compares and reports without repairing. Both messages begin by saying that the app is installed,
// because callers add them to the text of a job that did succeed.
ManagedOutcome verify_managed_registration(const store::UserDirs& dirs, std::string_view product_id,
                                           std::string_view expected_version, const ManagedContext& context) {
  const auto read = read_managed_registration(dirs, product_id, context);
  if (!read) {
    return failure("The app is installed, but managed-update registration failed: {}", read.error());
  }
  if (*read && (*read)->version == expected_version) return {};
  return failure(
      "The app is installed, but managed-update registration is incomplete. Retry adoption before handing "
      "updates to the launcher.");
}

// Can be repeated: a missing marker or key counts as removed. checked_marker_path also vets the
// id, which the registry key below relies on.
ManagedOutcome remove_managed_registration(const store::UserDirs& dirs, std::string_view product_id,
                                           const ManagedContext& context) {
  const auto marker = checked_marker_path(dirs, product_id);
  if (!marker) return std::unexpected(marker.error());
  std::error_code error;
  fs::remove(*marker, error);
  if (error && error != std::errc::no_such_file_or_directory)
    return failure("Could not remove managed marker ({})", error.message());

  platform::Registry& registry = context.registry_in_use();
  // If even the parent key is absent, no product is registered and there is nothing left to
  // delete.
  if (auto exists = registry.key_exists(platform::kCurrentUser, kManagedKey); !exists) {
    if (exists.error().code == RegistryErrorCode::NotFound) return {};
    return failure("Could not open managed registry key ({})", exists.error().message);
  }
  if (auto deleted = registry.delete_key(platform::kCurrentUser, product_key(product_id));
      !deleted && deleted.error().code != RegistryErrorCode::NotFound) {
    return failure("Could not remove managed registry value ({})", deleted.error().message);
  }
  return {};
}

}  // namespace vakro::install
