#pragma once
// The package format of a build: the preferred formats of the settings and
// the kind of a chosen or installed asset. Stored by name.
#include <array>
#include <cstdint>
#include <string_view>

namespace vakro::model {

// Held as the variant's position.
enum class PackageKind : std::uint8_t {
  Msi = 0,          // Windows Installer package
  PortableZip = 1,  // portable ZIP archive
  Dmg = 2,          // disk image
  AppImage = 3,
  Deb = 4,      // Debian package
  Rpm = 5,      // RPM package
  Flatpak = 6,  // Flatpak bundle
  TarGz = 7,    // gzip-compressed tar archive
};

// The stored names, in the order of the variants.
inline constexpr std::array<std::string_view, 8> kPackageKindNames{
    "Msi", "PortableZip", "Dmg", "AppImage", "Deb", "Rpm", "Flatpak", "TarGz"};

std::string_view package_kind_name(PackageKind kind);

}  // namespace vakro::model
