/*
 * Describes an installation as a variant of five kinds together with its path. Four of the kinds
 * are empty tags, told apart only by which alternative is held; Package also carries a package
 * kind.
 */
#pragma once
// How this launcher copy is installed, as found at start.
#include <filesystem>
#include <variant>

#include "model/package_kind.h"

namespace vakro::backend {

namespace install_kind {
struct Msi {
  bool operator==(const Msi&) const = default;
};
struct Portable {
  bool operator==(const Portable&) const = default;
};
struct AppImage {
  bool operator==(const AppImage&) const = default;
};
// Package with kind Msi and the Msi tag are different alternatives, so they never compare equal.
struct Package {
  model::PackageKind kind = model::PackageKind::Msi;
  bool operator==(const Package&) const = default;
};
struct MacApp {
  bool operator==(const MacApp&) const = default;
};
}  // namespace install_kind

using LauncherInstallKind = std::variant<install_kind::Msi, install_kind::Portable, install_kind::AppImage,
                                         install_kind::Package, install_kind::MacApp>;

// A default-made state holds Msi, the variant's first alternative, and an empty path, so Msi alone
// does not show that an installation was found.
struct LauncherInstallState {
  LauncherInstallKind kind;
  std::filesystem::path path;  // of the installation

  bool operator==(const LauncherInstallState&) const = default;
};

}  // namespace vakro::backend
