#include "settings/package_kind.h"

#include <cstddef>

namespace vakro::settings {

std::string_view package_kind_name(PackageKind kind) {
  return kPackageKindNames.at(static_cast<std::size_t>(kind));
}

std::optional<PackageKind> package_kind_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kPackageKindNames.size(); ++i) {
    if (kPackageKindNames[i] == name) return static_cast<PackageKind>(i);
  }
  return std::nullopt;
}

}  // namespace vakro::settings
