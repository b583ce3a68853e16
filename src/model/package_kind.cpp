/*
 * Looks up a kind's stored name; a value past the table throws.
 */
#include "model/package_kind.h"

#include <cstddef>

namespace vakro::model {

std::string_view package_kind_name(PackageKind kind) {
  return kPackageKindNames.at(static_cast<std::size_t>(kind));
}

}  // namespace vakro::model
