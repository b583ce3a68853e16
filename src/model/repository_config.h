#pragma once
// One configured repository and the outcome of its last refresh.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/localized.h"

namespace vakro::model {

// The id of the maker's built-in repository, which the user cannot remove.
inline constexpr std::string_view kCoreRepositoryId = "vakro";

// Stored by name; held as the variant's position.
enum class RepositoryStatus : std::uint8_t {
  Ok = 0,
  OfflineCached = 1,
  SignatureInvalid = 2,
  Expired = 3,
  Unsupported = 4,
  Offline = 5,  // also the state before the first refresh
  Disabled = 6,
};

// The values a stored record takes for the fields it lacks.
struct RepositoryConfig {
  std::string id;
  Localized name;
  std::string url;         // HTTPS address of the signed repository document
  std::string public_key;  // base64, exactly as configured
  bool enabled = true;
  bool core = false;  // the built-in repository, which the user cannot remove
  std::uint64_t product_count = 0;
  std::optional<std::int64_t> last_refresh;  // Unix seconds
  RepositoryStatus status = RepositoryStatus::Offline;
  std::vector<std::string> conflicts;

  bool operator==(const RepositoryConfig&) const = default;
};

}  // namespace vakro::model
