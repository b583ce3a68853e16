/*
 * Finds a package kind's name by its numeric position, with a bounds-checked lookup.
 */
#include "settings/package_kind.h"

#include <cstddef>

namespace vakro::settings {

std::string_view package_kind_name(PackageKind kind) {
  return kPackageKindNames.at(static_cast<std::size_t>(kind));
}

}  // namespace vakro::settings
