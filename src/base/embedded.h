#pragma once
// Files built into the program; see cmake/embed.cmake.
#include <cstdint>
#include <span>
#include <string_view>

namespace vakro {

using EmbeddedBytes = std::span<const std::uint8_t>;

struct EmbeddedFile {
  std::string_view name;
  EmbeddedBytes bytes;
};

inline std::string_view as_text(EmbeddedBytes bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace vakro
