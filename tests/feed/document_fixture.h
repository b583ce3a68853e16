#pragma once
// Shared pieces of the document tests: the channel entry that the index
// fixture's sound entry becomes once checked, and a folder for files.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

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

// A fresh folder under the system's temporary folder, removed with its content.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vakro-feed-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }

  std::filesystem::path write(std::string_view name, std::string_view bytes) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace vakro::feed::fixture
