/*
 * Compares icon bytes with their signed record, cheapest tests first, so oversized or wrongly
 * sized data is refused before it is hashed.
 */
#include "feed/icon_check.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/ascii.h"
#include "feed/digest.h"

namespace vakro::feed {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// `text` in ASCII lower case equals `lower`.
bool equals_ascii_lowered(std::string_view lower, std::string_view text) {
  // Only the second argument is lowered, so the first must already be in lower case. Both callers
  // keep to this: a literal, and the output of sha256_hex.
  return std::ranges::equal(lower, text, [](char a, char b) { return a == ascii_lower(b); });
}

bool has_png_signature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kPngSignature.size() &&
         std::ranges::equal(bytes.first(kPngSignature.size()), kPngSignature);
}

}  // namespace

bool is_png_icon_url(std::string_view url) {
  constexpr std::string_view kPng = ".png";
  // The size test keeps the subtraction from wrapping on short addresses. "a/logo.PNG" passes,
  // because its last four bytes lower to ".png".
  return url.size() >= kPng.size() && equals_ascii_lowered(kPng, url.substr(url.size() - kPng.size()));
}

std::expected<void, FeedError> verify_icon_bytes(const RepositoryIcon& icon,
                                                 std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxIconBytes) return std::unexpected(FeedError::TooLarge);
  if (bytes.size() != icon.size) return std::unexpected(FeedError::UnexpectedSize);
  if (!equals_ascii_lowered(sha256_hex(bytes), icon.sha256))
    return std::unexpected(FeedError::IntegrityFailure);
  if (is_png_icon_url(icon.url) && !has_png_signature(bytes))
    return std::unexpected(FeedError::InvalidReleaseData);
  return {};
}

}  // namespace vakro::feed
