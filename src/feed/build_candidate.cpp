/*
 * Tells a download's kind from its file name alone, without looking at the content.
 */
#include "feed/build_candidate.h"

#include <array>
#include <utility>

#include "base/ascii.h"

namespace vakro::feed {

std::optional<ArtifactKind> artifact_kind_from_name(std::string_view name) {
  // Tested in this order; the first ending that matches decides.
  static constexpr std::array<std::pair<std::string_view, ArtifactKind>, 7> kEndings{{
      {".msi", ArtifactKind::Msi},
      {".zip", ArtifactKind::Zip},
      {".dmg", ArtifactKind::Dmg},
      {".appimage", ArtifactKind::AppImage},
      {".deb", ArtifactKind::Deb},
      {".rpm", ArtifactKind::Rpm},
      {".tar.gz", ArtifactKind::TarGz},
  }};
  // The endings are lower case, so "App.AppImage" matches only after this step. "notes.gz" gives
  // none, as only the full ".tar.gz" counts.
  const std::string lower = ascii_lowercase(name);
  for (const auto& [ending, kind] : kEndings) {
    if (lower.ends_with(ending)) return kind;
  }
  return std::nullopt;
}

}  // namespace vakro::feed
