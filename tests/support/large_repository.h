#pragma once
// A signed repository of as many made-up products as asked, each with an
// SVG icon of its own, as its maker would publish it: the document, its
// detached signature made with a fresh Ed25519 key, and the icons. For the
// tests and timed tools of the largest catalogue the launcher takes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace vakro::test_support {

// A small icon that differs for every `i`: two rounded shapes in colours of its own.
inline std::string made_up_icon(std::size_t i) {
  return fmt::format(R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">)"
                     R"(<rect x="2" y="2" width="60" height="60" rx="14" fill="#{:02x}{:02x}{:02x}"/>)"
                     R"(<circle cx="{}" cy="{}" r="14" fill="#{:02x}{:02x}{:02x}"/></svg>)",
                     (i * 37) % 256, (i * 91) % 256, (i * 53) % 256, 20 + i % 24, 20 + i / 24 % 24,
                     255 - (i * 29) % 256, 255 - (i * 71) % 256, 255 - (i * 13) % 256);
}

// "tool000", "tool001", …: no built-in product has such an id.
[[nodiscard]] std::string made_up_product_id(std::size_t i);

struct MadeUpRepository {
  std::string id{};
  std::string public_key{};  // the text a repository's settings pin
  std::string document{};
  std::string signature{};                                   // the ".sig" file of the document
  std::vector<std::pair<std::string, std::string>> icons{};  // path on the server, bytes
};

// Products of the channel at `base_url` + "/channel/beta/index.json", their
// icons under `base_url` + "/icons/"; valid from `created` to `expires`
// (Unix seconds).
[[nodiscard]] MadeUpRepository made_up_repository(std::string id, std::size_t products,
                                                  std::string_view base_url, std::int64_t created,
                                                  std::int64_t expires);

}  // namespace vakro::test_support
