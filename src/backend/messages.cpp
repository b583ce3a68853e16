/*
 * Names enum values for the log by using each value as an index into a table. A table must
 * therefore keep the order of its enumerators, as PerUserFailed = 2 reads the third name; values
 * past the end give "Unknown".
 */
#include "backend/messages.h"

#include <array>

namespace vakro::backend {

std::string_view elevation_reason_name(ElevationReason reason) {
  static constexpr std::array<std::string_view, 4> kNames{"AllUsersInstall", "RemoveAllUsersCopy",
                                                          "PerUserFailed", "Uninstall"};
  const auto index = static_cast<std::size_t>(reason);
  return index < kNames.size() ? kNames[index] : "Unknown";
}

std::string_view job_kind_name(JobKind kind) {
  static constexpr std::array<std::string_view, 4> kNames{"Install", "Remove", "Rollback", "Launcher"};
  const auto index = static_cast<std::size_t>(kind);
  return index < kNames.size() ? kNames[index] : "Unknown";
}

}  // namespace vakro::backend
