/*
 * Formats times, sizes, version labels and product texts for display. Relative times fall back to
 * format_date once they are 30 days old, and dates take their month name and layout from the
 * current language's catalogue. Product texts start from the catalogue product with the given id;
 * where there is none, each function has its own fallback. Some functions read the current
 * language, while others take a language code or an Arabic flag from the caller.
 */
#include "text/format.h"

#include <time.h>

#include <array>

#include <fmt/format.h>

#include "base/saturating.h"
#include "catalog/builtin_catalog.h"
#include "catalog/catalog_lookup.h"
#include "catalog/code_host_release.h"
#include "catalog/rfc3339.h"
#include "model/localized.h"
#include "text/translate.h"

namespace vakro::text {
namespace {

// These spellings are also the lookup keys under the "month" context, so changing one here
// detaches it from its translations.
constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Division in C++ truncates toward zero, which would put times before 1970 on the wrong day. For
// -1 and 86400 the quotient is 0 with a remainder, so the result is -1, the day before the epoch.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool current_is_arabic() {
  return is_arabic_code(current_language().code);
}

// The English text in the interface language: the product's own Arabic in
// Arabic, else the catalogue's row under the product's id.
std::string in_interface_language(std::string_view id, const model::Localized& text) {
  if (current_is_arabic()) return text.ar;
  return std::string(catalog_lookup_in_context(current_language(), id, text.en));
}

}  // namespace

std::string format_relative_time(std::int64_t then, std::int64_t now) {
  // Saturating subtraction keeps extreme timestamps from overflowing. A time in the future gives a
  // negative value and reads as "just now".
  const std::int64_t elapsed = saturating_sub(now, then);
  const Language& language = current_language();
  if (elapsed <= 59) return std::string(tr("just now"));
  // Called only when at least 60 seconds have passed, so the unsigned cast never sees a negative.
  // The division drops the remainder: 119 seconds count as 1 minute.
  const auto count = [&](std::int64_t unit) { return static_cast<std::uint64_t>(elapsed / unit); };
  if (elapsed <= 3599) return tr_plural(language, count(60), "{n} min ago", "{n} min ago");
  if (elapsed <= 86399) return tr_plural(language, count(3600), "{n} h ago", "{n} h ago");
  // Covers 24 up to 48 elapsed hours, whatever the calendar day.
  if (elapsed < 172800) return std::string(tr("yesterday"));
  // Counts run from 2 to 29 here, yet the singular form still matters: plural_form gives form 0
  // for 21 in Russian.
  if (elapsed <= 2591999) return tr_plural(language, count(86400), "{n} day ago", "{n} days ago");
  return format_date(then);
}

std::string format_date(std::int64_t unix_seconds) {
  const catalog::CivilDate date = catalog::civil_from_days(floor_div(unix_seconds, 86400));
  const std::string_view month =
      catalog_lookup_in_context(current_language(), "month", kMonths[date.month - 1]);
  const std::string day = std::to_string(date.day);
  const std::string year = std::to_string(date.year);
  // Named placeholders let a translation put day, month and year in its own order.
  return fill_placeholders(tr("{month} {day}, {year}"), {{"month", month}, {"day", day}, {"year", year}});
}

std::string format_local_time(std::int64_t t) {
  if (t < -377705023201 || t > 253402207200) {
    std::int64_t s = t % 86400;
    // The remainder takes the sign of the dividend, so times before 1970 are shifted into the day:
    // -60 becomes 86340, which prints as 23:59.
    if (s < 0) s += 86400;
    return fmt::format("{:02}:{:02}", s / 3600, (s / 60) % 60);
  }
  const auto time = static_cast<time_t>(t);
  struct tm local {};
  // When the conversion fails, the UTC time of day is shown instead.
  if (localtime_r(&time, &local) == nullptr) {
    std::int64_t s = t % 86400;
    if (s < 0) s += 86400;
    return fmt::format("{:02}:{:02}", s / 3600, (s / 60) % 60);
  }
  return fmt::format("{:02}:{:02}", local.tm_hour, local.tm_min);
}

std::string format_size(std::uint64_t bytes, bool arabic) {
  const auto value = static_cast<double>(bytes);
  if (bytes >= 1000000000) return fmt::format("{:.1f} {}", value / 1e9, arabic ? "غ.ب" : "GB");
  if (bytes >= 1000000) return fmt::format("{:.1f} {}", value / 1e6, arabic ? "م.ب" : "MB");
  return fmt::format("{:.1f} {}", value / 1e3, arabic ? "ك.ب" : "KB");
}

std::string format_size_localized(std::uint64_t bytes, std::string_view code) {
  const bool arabic = is_arabic_code(code);
  const auto value = static_cast<double>(bytes);
  if (bytes >= 1000000000) return format_size(bytes, arabic);
  // Prints the integer itself, so 500 reads "500 B" where format_size gives "0.5 KB".
  if (bytes < 1000) return fmt::format("{} {}", bytes, arabic ? "بايت" : "B");
  if (bytes < 1000000) return fmt::format("{:.1f} {}", value / 1e3, arabic ? "ك.ب" : "KB");
  return fmt::format("{:.1f} {}", value / 1e6, arabic ? "م.ب" : "MB");
}

std::string short_version_label(const catalog::KnownProduct& product, const catalog::Release& release) {
  const std::string prefix = product.display_name + " ";
  // The prefix ends in a space, so a longer product name that merely begins the same way does not
  // match. The strict size test keeps the label from being empty.
  if (release.name.size() > prefix.size() && release.name.starts_with(prefix)) {
    return release.name.substr(prefix.size());
  }
  return catalog::version_text(release);
}

std::string qualified_app_key(std::string_view id) {
  const auto product = catalog::catalog_product(id);
  return fmt::format("{}:{}",
                     product ? std::string_view(product->repository_id) : catalog::kBuiltinRepositoryId, id);
}

std::pair<std::string, std::string> app_category_label(std::string_view id, std::string_view text) {
  if (const auto product = catalog::catalog_product(id)) {
    return {product->category.en, in_interface_language(id, product->category)};
  }
  // Without a catalogue product, the caller's text serves as the English label and as the key for
  // its translation.
  return {std::string(text), std::string(tr(text))};
}

std::string product_page_url(std::string_view id, std::string_view code) {
  const bool arabic = is_arabic_code(code);
  if (const auto product = catalog::catalog_product(id)) return arabic ? product->page.ar : product->page.en;
  const catalog::Brand& brand = catalog::current_brand();
  // An id that is neither the launcher's nor one of the brand's products leads to the launcher's
  // page.
  std::string_view page_id = brand.launcher.id;
  if (id == brand.launcher.id) page_id = id;
  for (const auto& row : brand.products) {
    if (row.id == id) page_id = id;
  }
  return fmt::format("{}/{}products/{}/", brand.website, arabic ? "ar/" : "", page_id);
}

std::string localize_product_text(std::string_view id, std::string_view text) {
  if (!catalog::current_brand().runtime_catalog) return std::string(text);
  if (const auto product = catalog::catalog_product(id)) {
    // The text is recognised by exact equality with the product's English tagline or category;
    // anything else is looked up under the id as context.
    if (text == product->tagline.en) return in_interface_language(id, product->tagline);
    if (text == product->category.en) return in_interface_language(id, product->category);
  }
  return std::string(catalog_lookup_in_context(current_language(), id, text));
}

}  // namespace vakro::text
