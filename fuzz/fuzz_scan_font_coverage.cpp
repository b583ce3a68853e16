// Font files on the machine are outside input: the coverage scan must
// survive any bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "ui/toolkit/font_coverage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto faces = vakro::ui::scan_font_coverage(std::span<const std::uint8_t>(data, size));
  if (faces) {
    for (const auto& face : *faces) {
      if (face.family.empty() || face.style.empty()) __builtin_trap();
    }
  }
  return 0;
}
