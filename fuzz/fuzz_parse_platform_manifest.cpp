// Any bytes as the platform manifest of one channel entry: pinned to their
// own digest, so every input reaches the parser, and once unpinned. A
// refusal code or entries that pass their own checks, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "feed/digest.h"
#include "feed/platform_manifest.h"

namespace {

using vakro::feed::ChannelEntry;

// The build that the seed corpus's manifests restate.
ChannelEntry index_entry() {
  return ChannelEntry{
      .product = "photo",
      .platform = vakro::feed::TargetPlatform::WindowsX64,
      .upstream_version = "1.2.3",
      .machine_version = "1.2.304",
      .revision = 4,
      .url = "windows-x64/photo-1.2.3.msi",
      .artifact_sha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
      .size = 1'048'576,
      .sha256 = "60303ae22b998861bce3b28f33eec1be758a213c86c93c076dbe9f558c11c752",
      .manifest_url = "windows-x64/photo-1.2.3.json",
      .requirements = vakro::feed::Requirements{.ram_mb = 4096, .cpu_features = {"avx2"}},
  };
}

bool is_lower_case(std::string_view digest) {
  return digest.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vakro;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  static const ChannelEntry kEntry = index_entry();
  if (feed::sha256_hex(body) != *kEntry.sha256 && feed::parse_platform_manifest(kEntry, body))
    __builtin_trap();

  ChannelEntry pinned = kEntry;
  pinned.sha256 = feed::sha256_hex(body);
  const auto entries = feed::parse_platform_manifest(pinned, body);
  if (!entries) return 0;
  bool lists_installer = false;
  for (const ChannelEntry& entry : *entries) {
    if (!feed::check_channel_entry(entry) || !is_lower_case(entry.artifact_sha256) ||
        entry.product != pinned.product || entry.requirements != pinned.requirements) {
      __builtin_trap();
    }
    lists_installer = lists_installer || entry == pinned;
  }
  if (!lists_installer) __builtin_trap();
  return 0;
}
