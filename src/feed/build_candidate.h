#pragma once
// One installable build as the build choice judges it, and the kind of a
// download file told from its name. Pure.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "feed/channel_index.h"
#include "feed/requirements.h"

namespace vakro::feed {

enum class ArtifactKind : std::uint8_t {
  Msi = 0,
  Zip = 1,
  Dmg = 2,
  AppImage = 3,
  Deb = 4,
  Rpm = 5,
  TarGz = 6,
};

struct BuildCandidate {
  std::optional<Requirements> requirements{};  // with `disk_mb` always set when made from a channel entry
  std::string url{};                           // absolute download address
  TargetPlatform platform = TargetPlatform::WindowsX64;
  ArtifactKind kind = ArtifactKind::Msi;

  bool operator==(const BuildCandidate&) const = default;
};

// By the name's ending in ASCII lower case: ".msi", ".zip", ".dmg",
// ".appimage", ".deb", ".rpm", ".tar.gz"; none for any other name.
[[nodiscard]] std::optional<ArtifactKind> artifact_kind_from_name(std::string_view name);

}  // namespace vakro::feed
