#pragma once
// The catalogue of the running process, built from the merged product list of
// the signed repositories. Every accepted list costs memory for the rest of
// the process (its record is never released), so a budget bounds how many
// and how large the accepted lists may be.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "feed/repository_product.h"

namespace vakro::catalog {

inline constexpr std::size_t kMaxCatalogProducts = 512;
inline constexpr std::uint64_t kMaxAcceptedCatalogs = 128;
inline constexpr std::uint64_t kMaxCatalogBudgetBytes = 33'554'432;

// The first `max_bytes` bytes of the icon file at `path`; none when it cannot
// be read. Called under the catalogue lock, so it must not wait on anything
// but a plain file.
using IconFileReader =
    std::function<std::optional<std::vector<std::uint8_t>>(const std::string& path, std::size_t max_bytes)>;

// Puts a record built from `products` (ids unique) in force, with a copy of
// the list. A list equal to the one in force changes nothing and succeeds.
// Over the budget it fails with the bilingual limit text and changes nothing.
// Icon files are read through `read_icon_file` and verified; one that fails,
// or every one without a reader, falls back to the built-in icon of its id,
// or to none. Any thread; holds the catalogue lock throughout.
[[nodiscard]] std::expected<void, std::string> apply_repository_catalog(
    std::span<const feed::RepositoryProduct> products, const IconFileReader& read_icon_file = {});

}  // namespace vakro::catalog
