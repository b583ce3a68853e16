/*
 * Builds valid channel data from defaults, so a test states only what matters to it. The usual
 * path is entry() for each file, record() to group entries under one index, and fill() to put the
 * records into a ChannelState; records_of() copies them out again for comparison. The time
 * constants are tied together, so a default record is current at kNow.
 */
#pragma once
// Channel entries, records and machine profiles for the channel tests.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "channel/channel_state.h"
#include "feed/verified_index.h"
#include "probe/profile.h"

namespace vakro::channel::fixture {

inline constexpr std::string_view kBase = "https://downloads.test.example";
inline constexpr std::string_view kIndexUrl = "https://downloads.test.example/channel/beta/index.json";
inline constexpr std::int64_t kCreated = 1'700'000'000;
// Thirty days of 86,400 seconds after creation. kNow lies one hour after creation, well inside
// that span.
inline constexpr std::int64_t kExpires = kCreated + 30 * 86'400;
inline constexpr std::int64_t kNow = kCreated + 3'600;
inline constexpr std::string_view kDigest =
    "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// Meant for designated initializers, which C++ requires in declaration order: platform before url,
// url before upstream_version.
struct EntryFields {
  std::string product = "photo";
  feed::TargetPlatform platform = feed::TargetPlatform::WindowsX64;
  std::string url = "photo-2.4.0.msi";
  std::string upstream_version = "2.4.0";
  std::uint32_t revision = 3;
  std::uint64_t size = 1024;
  std::string sha256 = std::string(kDigest);
  bool manifest = true;
};

inline feed::ChannelEntry entry(const EntryFields& wanted) {
  feed::ChannelEntry made;
  made.product = wanted.product;
  made.platform = wanted.platform;
  made.upstream_version = wanted.upstream_version;
  made.revision = wanted.revision;
  // The last number of the upstream version and the revision merge into one: "2.4.0" with revision
  // 3 gives 0 * 100 + 3, so "2.4.3", and "2.4.1" with revision 10 gives "2.4.110". Without a dot
  // the patch counts as 0, so "7" gives "7.3". Text after the last dot must start with a number,
  // or std::stoul throws. Keep revisions below 100, or they spill into the patch.
  const auto dot = wanted.upstream_version.rfind('.');
  const auto patch = dot == std::string::npos ? 0u : std::stoul(wanted.upstream_version.substr(dot + 1));
  made.machine_version =
      fmt::format("{}.{}", wanted.upstream_version.substr(0, dot), patch * 100 + wanted.revision);
  made.url = wanted.url;
  made.artifact_sha256 = wanted.sha256;
  made.size = wanted.size;
  made.published = 1'699'990'000;
  if (wanted.manifest) {
    made.manifest_url = wanted.url + ".json";
    made.sha256 = std::string(kDigest);
  }
  return made;
}

// The product ids are not collected from the entries. A record with entries for other products
// must list those ids itself.
inline ChannelRecord record(std::initializer_list<feed::ChannelEntry> entries,
                            std::initializer_list<std::string> product_ids = {"photo"},
                            feed::IndexTrust trust = feed::IndexTrust::Trusted) {
  ChannelRecord made;
  made.entries = entries;
  made.created = kCreated;
  made.expires = kExpires;
  made.trust = trust;
  made.base = std::string(kBase);
  made.index = std::string(kIndexUrl);
  made.signature = std::string(kIndexUrl) + ".sig";
  made.product_ids = product_ids;
  return made;
}

// Memory and disk are ample, so default entries are not held back by them, and equal native and
// process architectures describe a program that runs without emulation.
inline probe::Profile profile(probe::Os os, probe::Arch arch) {
  probe::Profile made;
  made.os = os;
  made.native_arch = arch;
  made.process_arch = arch;
  made.ram_mb = 16'384;
  made.disk_free_mb = 100'000;
  made.windows_build = 22'631;
  return made;
}

inline probe::Profile windows_x64() {
  return profile(probe::Os::Windows, probe::Arch::X64);
}

// A state whose machine is the given profile and whose records are these.
inline void fill(ChannelState& state, std::vector<ChannelRecord> records, RefusalMap refusals = {},
                 ProductIdSet pending = {}) {
  state.replace_after_refresh(std::move(pending), std::move(records), std::move(refusals));
}

// Copies of the state's records, to compare with.
inline std::vector<ChannelRecord> records_of(const ChannelState& state) {
  std::vector<ChannelRecord> copies;
  for (const SharedChannelRecord& record : state.channel_records()) copies.push_back(*record);
  return copies;
}

}  // namespace vakro::channel::fixture
