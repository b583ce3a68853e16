#pragma once
// Shared pieces of the document tests: the channel entry that the index
// fixture's sound entry becomes once checked.
#include <string>

#include "feed/verified_index.h"
#include "index_fixture.h"

namespace vakro::feed::fixture {

inline ChannelEntry checked_entry() {
  return ChannelEntry{
      .product = "photo",
      .platform = TargetPlatform::WindowsX64,
      .upstream_version = "1.2.3",
      .machine_version = "1.2.304",
      .revision = 4,
      .url = "windows-x64/photo-1.2.3.msi",
      .artifact_sha256 = std::string(kArtifactDigest),
      .size = 1'048'576,
      .sha256 = std::string(kManifestDigest),
      .manifest_url = "windows-x64/photo-1.2.3.json",
      .requirements = Requirements{.ram_mb = 4096, .cpu_features = {"avx2"}},
  };
}

}  // namespace vakro::feed::fixture
