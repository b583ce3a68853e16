#pragma once
// The last check of a repository icon before it is stored or shown: its bytes
// against the size and SHA-256 that the signed record declares. Pure.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "feed/feed_error.h"
#include "feed/repository_product.h"

namespace vakro::feed {

// Icon files larger than this are never accepted, whatever their record says.
inline constexpr std::size_t kMaxIconBytes = 262'144;

// True when `url`, in ASCII lower case, ends with ".png": the icon is a PNG
// picture; any other address names an SVG one.
[[nodiscard]] bool is_png_icon_url(std::string_view url);

// Tests in this order: the size bound (TooLarge), the declared size
// (UnexpectedSize), the digest, the declared one in either case
// (IntegrityFailure), and the PNG signature for a PNG address
// (InvalidReleaseData).
[[nodiscard]] std::expected<void, FeedError> verify_icon_bytes(const RepositoryIcon& icon,
                                                               std::span<const std::uint8_t> bytes);

}  // namespace vakro::feed
