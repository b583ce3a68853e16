#pragma once
// Repository icons: each product's icon must lie in the shared icons folder,
// named by its content and matching its declared size and SHA-256, before
// the repository's products are accepted. Missing icons are fetched at most
// six at a time. Callable from any thread; two calls that write the same
// icon file are serialised by the cache writer.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "feed/repository_product.h"
#include "net/http_agents.h"

namespace vakro::channel {

// One download: where the icon comes from, what it must be, where it goes.
struct IconJob {
  feed::RepositoryIcon icon{};
  std::filesystem::path target{};
};

// data/"repositories"/"icons".
[[nodiscard]] std::filesystem::path repository_icons_dir(const std::filesystem::path& data);

// The lower-cased SHA-256, ".png" for a PNG address, else ".svg"; none when
// the digest text is not 64 hexadecimal digits, so no other text can reach
// a file name.
[[nodiscard]] std::optional<std::string> icon_file_name(const feed::RepositoryIcon& icon);

// Sets every product's `icon_path`. None when every icon is in place, else
// the first failure's text. `offline` (a cached document): nothing is
// fetched and a missing or damaged icon fails at once.
[[nodiscard]] std::optional<std::string> load_repository_icons(const net::HttpAgents& agents,
                                                               const std::filesystem::path& data,
                                                               std::vector<feed::RepositoryProduct>& products,
                                                               bool offline);

// Fetches, verifies and saves one icon; none on success, else the text.
[[nodiscard]] std::optional<std::string> run_icon_job(const net::HttpAgents& agents, const IconJob& job);

// Puts `products` in force as the runtime catalogue (catalog/runtime_catalog.h),
// their icon files read through the platform layer.
[[nodiscard]] std::expected<void, std::string> apply_repository_catalog(
    std::span<const feed::RepositoryProduct> products);

}  // namespace vakro::channel
