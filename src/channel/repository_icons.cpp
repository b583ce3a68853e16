/*
 * Makes sure the icons of a repository's products are on disk, then offers the products to the
 * catalogue. load_repository_icons first names the files, checks those present and gathers one job
 * for each distinct missing file, then runs the jobs in parallel. Because names come from digests,
 * products and repositories with the same icon share a file. The content is still checked on each
 * load, not assumed from the name.
 */
#include "channel/repository_icons.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "base/ascii.h"
#include "base/bounded_parallel.h"
#include "base/embedded.h"
#include "base/unicode.h"
#include "catalog/runtime_catalog.h"
#include "channel/channel_texts.h"
#include "channel/repository_cache.h"
#include "channel/repository_texts.h"
#include "feed/digest.h"
#include "feed/icon_check.h"
#include "net/capped_fetch.h"
#include "platform/bounded_read.h"
#include "platform/icon_file.h"

namespace vakro::channel {

namespace fs = std::filesystem;

namespace {

// A view, not a copy: the text must outlive the span.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// An unreadable file and one that fails the check both count as missing, so an online load
// downloads a damaged icon again and replaces it.
bool icon_in_place(const feed::RepositoryIcon& icon, const fs::path& path) {
  const auto bytes = platform::read_bounded(path, {.max_bytes = feed::kMaxIconBytes});
  return bytes && feed::verify_icon_bytes(icon, as_bytes(*bytes)).has_value();
}

// The path as text, ill-formed sequences as U+FFFD.
std::string path_text(const fs::path& path) {
  const std::string& raw = path.native();
  if (unicode::is_valid_utf8(raw)) return raw;
  std::string text;
  // next_code_point moves `pos` on itself, hence no step in the loop header.
  for (std::size_t pos = 0; pos < raw.size();) unicode::append_utf8(text, unicode::next_code_point(raw, pos));
  return text;
}

}  // namespace

fs::path repository_icons_dir(const fs::path& data) {
  return repositories_dir(data) / "icons";
}

std::optional<std::string> icon_file_name(const feed::RepositoryIcon& icon) {
  if (!feed::is_sha256_hex(icon.sha256)) return std::nullopt;
  // Lower-casing gives one content one name; "AB…" and "ab…" would otherwise become two files
  // where names are case-sensitive.
  return ascii_lowercase(icon.sha256) + (feed::is_png_icon_url(icon.url) ? ".png" : ".svg");
}

std::optional<std::string> run_icon_job(const net::HttpAgents& agents, const IconJob& job) {
  // One byte over the bound, so an oversized icon is refused by the check
  // below with its own text rather than as a transfer failure.
  auto fetched = net::fetch_body_capped(agents, job.icon.url, feed::kMaxIconBytes + 1);
  // Failure has two levels: the outer one carries the transfer's text, while an empty inner value
  // means no body was had.
  if (!fetched) return std::move(fetched.error());
  if (!*fetched) return std::string(texts::kIconUnavailable);
  const std::vector<std::uint8_t>& bytes = **fetched;
  // Checked before the write, so a wrong download does not reach the target file.
  if (auto verified = feed::verify_icon_bytes(job.icon, bytes); !verified)
    return bilingual_message(verified.error());
  auto written = write_repository_file(job.target, as_text(bytes));
  if (!written) return std::move(written.error());
  return std::nullopt;
}

std::optional<std::string> load_repository_icons(const net::HttpAgents& agents, const fs::path& data,
                                                 std::vector<feed::RepositoryProduct>& products,
                                                 bool offline) {
  const fs::path folder = repository_icons_dir(data);
  std::vector<IconJob> jobs;
  for (feed::RepositoryProduct& product : products) {
    const std::optional<std::string> name = icon_file_name(product.icon);
    // One malformed digest refuses the whole list, before any download, since the jobs start after
    // this loop.
    if (!name) return bilingual_message(feed::FeedError::InvalidReleaseData);
    const fs::path path = folder / *name;
    if (!icon_in_place(product.icon, path)) {
      if (offline) return std::string(texts::kIconCacheUnavailable);
      // Three products of which two share a missing icon give two jobs; without this test two
      // workers would fetch and write the same file.
      if (std::ranges::find(jobs, path, &IconJob::target) == jobs.end()) {
        jobs.push_back({.icon = product.icon, .target = path});
      }
    }
    // Set before the download has run, so the path can be relied on only if the function returns
    // none.
    product.icon_path = path_text(path);
  }
  std::optional<std::string> first_error;
  // `first_error` has no lock, so outcomes must be delivered one at a time. "First" is by
  // delivery, not by product order, and later errors are dropped.
  const auto ran = run_bounded_parallel<std::optional<std::string>>(
      jobs.size(), [&](std::size_t index) { return run_icon_job(agents, jobs[index]); },
      [&](std::size_t, std::optional<std::string> outcome) {
        if (outcome && !first_error) first_error = std::move(outcome);
      },
      texts::kIconWorkerStopped);
  // An icon's own error is preferred to the general one about a stopped worker.
  if (!ran && !first_error) return ran.error();
  return first_error;
}

std::expected<void, std::string> apply_repository_catalog(std::span<const feed::RepositoryProduct> products) {
  return catalog::apply_repository_catalog(products, platform::read_icon_file);
}

}  // namespace vakro::channel
