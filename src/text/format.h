#pragma once
// Times, dates, sizes, versions and product texts as the views show them, in
// the interface language. Pure apart from reading the current language, the
// catalogue record in force and (format_local_time) the system time zone.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "catalog/brand.h"
#include "catalog/release.h"

namespace vakro::text {

// "just now", "{n} min ago", "{n} h ago", "yesterday", "{n} days ago", then
// the date of `then`.
[[nodiscard]] std::string format_relative_time(std::int64_t then, std::int64_t now);
// "{month} {day}, {year}" of the UTC civil date.
[[nodiscard]] std::string format_date(std::int64_t unix_seconds);
// "HH:MM" in the system time zone; UTC outside the years -9999 to 9999.
[[nodiscard]] std::string format_local_time(std::int64_t unix_seconds);
// Decimal units, one decimal place: "0.5 KB", "1.0 MB", "2.3 GB".
[[nodiscard]] std::string format_size(std::uint64_t bytes, bool arabic);
// As format_size, but whole bytes below 1000: "999 B".
[[nodiscard]] std::string format_size_localized(std::uint64_t bytes, std::string_view code);

// The release's name without the product's display name, or its version text.
[[nodiscard]] std::string short_version_label(const catalog::KnownProduct& product,
                                              const catalog::Release& release);
// "<repository id>:<product id>", the repository "vakro" when unknown.
[[nodiscard]] std::string qualified_app_key(std::string_view id);
// (English, interface language) labels of the product's category.
[[nodiscard]] std::pair<std::string, std::string> app_category_label(std::string_view id,
                                                                     std::string_view text);
[[nodiscard]] std::string product_page_url(std::string_view id, std::string_view code);
// A product's tagline, category or other English text in the interface language.
[[nodiscard]] std::string localize_product_text(std::string_view id, std::string_view text);

}  // namespace vakro::text
