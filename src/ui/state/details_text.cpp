/*
 * Prepares the plain texts of the details drawer: a summary's paragraphs, a download size and the
 * list of release facts. release_facts formats its size with release_size_text and its platforms
 * through localize_page_link, and the order of its add calls is the order of the facts returned.
 */
#include "ui/state/details_text.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/unicode.h"
#include "catalog/code_host_release.h"
#include "text/format.h"
#include "text/translate.h"
#include "ui/state/status_texts.h"

namespace vakro::ui::state {

std::string localize_page_link(const ViewContext& world, std::string_view product_id, std::string_view text) {
  // The release feed's texts show as its record gives them.
  if (!world.signed_channel()) return std::string(text);
  return text::localize_product_text(product_id, text);
}

std::vector<std::string> summary_paragraphs(std::string_view summary) {
  std::vector<std::string> paragraphs;
  constexpr std::string_view kBreak = "\n\n";
  for (std::size_t start = 0; start <= summary.size();) {
    // Without a further break the end is clamped to the size, so the last piece runs to the end of
    // the text and the next start, size + 2, stops the loop. Four newlines in a row count as two
    // breaks with an empty piece between them, which is dropped.
    const std::size_t end = std::min(summary.find(kBreak, start), summary.size());
    const std::string_view piece = unicode::trim_white_space(summary.substr(start, end - start));
    if (!piece.empty()) paragraphs.emplace_back(piece);
    start = end + kBreak.size();
  }
  return paragraphs;
}

std::string release_size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024;
  constexpr std::uint64_t kMiB = 1024 * kKiB;
  constexpr std::uint64_t kGiB = 1024 * kMiB;
  const double size = static_cast<double>(bytes);
  // The unit is chosen from the exact byte count before rounding, so a size one byte under 1 GiB
  // reads "1024 MB", not "1.0 GB".
  if (bytes >= kGiB) return fmt::format("{:.1f} GB", size / static_cast<double>(kGiB));
  if (bytes >= kMiB) return fmt::format("{} MB", std::llround(size / static_cast<double>(kMiB)));
  // 300 bytes round to 0 and are lifted to "1 KB".
  return fmt::format("{} KB", std::max<long long>(std::llround(size / static_cast<double>(kKiB)), 1));
}

std::vector<ReleaseFact> release_facts(const ViewContext& world, const AppRow& row,
                                       const catalog::ProductDetails& details) {
  const catalog::Release* release = row.release();
  if (release == nullptr) return {};
  std::vector<ReleaseFact> facts;
  const auto add = [&facts](std::string_view label, std::string value) {
    // An empty value drops its fact here, so the calls below need no test for an empty text.
    if (!value.empty()) facts.push_back({std::string(text::tr(label)), std::move(value)});
  };
  add("Version", catalog::version_text(*release));
  if (release->published_at) add("Released", text::format_date(*release->published_at));
  // The file the "…" menu's download links take, so both give one size.
  if (const auto picked = row.builds.download; picked && *picked < release->assets.size()) {
    // A size of 0 is one the release did not give.
    const std::uint64_t size = release->assets[*picked].size;
    if (size > 0) add("Download", release_size_text(size));
  }
  // Trimmed only for the test: white space alone gives no fact, while other text is passed on
  // untrimmed.
  if (!unicode::trim_white_space(details.availability).empty()) {
    add("Platforms", localize_page_link(world, details.id, details.availability));
  }
  return facts;
}

}  // namespace vakro::ui::state
