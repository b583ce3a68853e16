// Any bytes as a channel index: a refusal code or entries that pass their
// own checks, never a crash.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "feed/verified_index.h"
#include "identity/maker.h"

namespace {

constexpr std::int64_t kNow = 1'700'000'000;

bool is_lower_case(std::string_view digest) {
  return digest.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vakro;
  const std::string_view index(reinterpret_cast<const char*>(data), size);
  // Unsigned and allowed, so every input reaches the content checks.
  const auto verified = feed::parse_channel_index(index, std::nullopt, true, kNow, identity::kBuiltinKeyId,
                                                  identity::kBuiltinKey);
  if (!verified) return 0;
  for (const feed::ChannelEntry& entry : verified->entries) {
    if (!feed::check_channel_entry(entry) || !is_lower_case(entry.artifact_sha256) || !entry.sha256 ||
        !is_lower_case(*entry.sha256) || feed::entry_file_name(entry).empty()) {
      __builtin_trap();
    }
  }
  return 0;
}
