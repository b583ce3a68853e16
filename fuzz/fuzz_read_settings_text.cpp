// Any bytes as a stored settings text. Reading never crashes and an error
// points inside the text; settings that read are written as one line that
// reads back to the same settings, so the writer's escapes and the reader
// agree, and writing those again gives the same line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto settings = vakro::settings::deserialize_settings(text);
  if (!settings) {
    if (settings.error().offset > text.size() || settings.error().line == 0) __builtin_trap();
    return 0;
  }
  const auto written = vakro::settings::serialize_settings(*settings);
  if (!written || written->find('\n') != std::string_view::npos) __builtin_trap();
  const auto again = vakro::settings::deserialize_settings(*written);
  if (!again || *again != *settings) __builtin_trap();
  const auto rewritten = vakro::settings::serialize_settings(*again);
  if (!rewritten || *rewritten != *written) __builtin_trap();
  return 0;
}
