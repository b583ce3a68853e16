/*
 * Turns the start-at-sign-in choice into a registry value and back. Writing creates the key first,
 * then either deletes the value or stores a command line built from the program's path; registry
 * errors there become one message through a shared helper. Reading judges just the value's type
 * and encoding, so it does not compare the stored path with the running program.
 */
#include "store/autostart.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "platform/environment.h"
#include "platform/folders.h"

namespace vakro::store {
namespace {

using platform::RegistryErrorCode;
using platform::ValueType;

std::unexpected<std::string> startup_list_failure(const platform::RegistryError& error) {
  return std::unexpected(fmt::format("couldn't change the startup list ({})", error.message));
}

// Whether UTF-16LE bytes convert to text: whole code units, surrogates paired.
bool is_utf16_text(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 2 != 0) return false;
  bool expect_low = false;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    // The low byte comes first: bytes 3D D8 make 0xD83D, a high surrogate.
    const unsigned unit = bytes[i] | (bytes[i + 1] << 8);
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    // A low surrogate must follow a high one and can stand nowhere else, so this comparison
    // rejects both a lone low unit and a high unit followed by anything else.
    if (expect_low != low) return false;
    expect_low = high;
  }
  return !expect_low;
}

std::optional<std::filesystem::path> program_path() {
  // Inside an AppImage the running executable sits in a temporary mount that is gone after exit,
  // so the path of the image file is preferred.
  if (std::optional<std::string> image = platform::process_environment()("APPIMAGE"))
    return std::filesystem::path(std::move(*image));
  return platform::executable_path();
}

}  // namespace

bool read_autostart_entry(const platform::Registry& registry) {
  const auto value = registry.read_value(platform::kCurrentUser, kRunKey, kAutostartValueName);
  if (!value) return false;
  const bool text_type =
      value->type == ValueType::Sz || value->type == ValueType::ExpandSz || value->type == ValueType::MultiSz;
  return text_type && is_utf16_text(value->data);
}

std::expected<void, std::string> write_autostart_entry(platform::Registry& registry, bool enabled) {
  if (auto created = registry.create_key(platform::kCurrentUser, kRunKey); !created) {
    return startup_list_failure(created.error());
  }
  if (!enabled) {
    auto deleted = registry.delete_value(platform::kCurrentUser, kRunKey, kAutostartValueName);
    if (!deleted && deleted.error().code != RegistryErrorCode::NotFound)
      return startup_list_failure(deleted.error());
    return {};
  }
  const std::optional<std::filesystem::path> program = program_path();
  if (!program) {
    return std::unexpected(fmt::format("couldn't find this program ({})",
                                       std::make_error_code(std::errc::no_such_file_or_directory).message()));
  }
  // Quotes keep a path with spaces together as one argument.
  const auto entry = platform::RegistryValue::sz(fmt::format("\"{}\" --hidden", program->string()));
  if (auto written = registry.set_value(platform::kCurrentUser, kRunKey, kAutostartValueName, entry);
      !written) {
    return startup_list_failure(written.error());
  }
  return {};
}

}  // namespace vakro::store
