/*
 * Keeps a download's first bytes in a file whose name carries the expected size, so a target
 * announced with a different size finds no leftover to continue from. One function builds that
 * name for both the probe and the discard, and the sweep recognises it again by its digits. Disk
 * access goes through the error_code overloads, so a failed call reads as "nothing there" or is
 * passed over instead of throwing.
 */
#include "net/partial_download.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/ascii.h"
#include "base/log.h"
#include "net/http_agents.h"
#include "platform/descriptor_digest.h"

namespace vakro::net {
namespace {

using namespace std::chrono_literals;

// "name.123.part": a "." and one or more digits before ".part".
bool is_numbered_partial(std::string_view name) {
  // The caller must have checked that the name ends in ".part", as the suffix is cut off blindly.
  // "a.zip.123.part" leaves "a.zip.123" and tests "123"; "a.zip.part" tests "zip" and fails.
  name.remove_suffix(std::string_view(".part").size());
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return false;
  return std::ranges::all_of(name.substr(dot + 1), is_ascii_digit);
}

bool is_stale(std::string_view name, std::filesystem::file_time_type::duration age,
              std::chrono::nanoseconds numbered_limit, std::chrono::nanoseconds other_limit) {
  if (!name.ends_with(".part")) return age > other_limit;
  return !is_numbered_partial(name) || age > numbered_limit;
}

}  // namespace

std::filesystem::path partial_download_path(const std::filesystem::path& target,
                                            std::uint64_t expected_size) {
  std::filesystem::path partial = target;
  partial += fmt::format(".{}.part", expected_size);
  return partial;
}

PartialDownload has_partial_download(const std::filesystem::path& target, std::uint64_t expected_size) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(partial_download_path(target, expected_size), error);
  // A missing file sets the error; an empty one is reported the same way, as it holds nothing to
  // continue from.
  if (error || size == 0) return {};
  return {.present = true, .size = size};
}

void discard_partial_download(const std::filesystem::path& target, std::uint64_t expected_size) {
  std::error_code ignored;
  std::filesystem::remove(partial_download_path(target, expected_size), ignored);
  std::filesystem::remove(target, ignored);
}

bool digests_match(std::string_view actual, std::string_view expected) {
  return equals_ignoring_ascii_case(actual, expected);
}

bool file_matches_sha256(const std::filesystem::path& path, std::string_view expected) {
  const auto digest = platform::file_sha256(path);
  return digest && digests_match(*digest, expected);
}

void remove_stale_downloads(const std::filesystem::path& folder, std::chrono::nanoseconds numbered_limit,
                            std::chrono::nanoseconds other_limit) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (error) return;
    const std::filesystem::directory_entry& entry = *entries;
    // Looks at the entry itself, not at what it points to; a status that followed links would
    // never report one.
    const std::filesystem::file_status status = entry.symlink_status(error);
    if (error || std::filesystem::is_directory(status) || std::filesystem::is_symlink(status)) continue;
    const auto modified = entry.last_write_time(error);
    // Also skips files dated after the sweep began, since their age is negative.
    if (error || now - modified < 60s) continue;
    if (!is_stale(entry.path().filename().string(), now - modified, numbered_limit, other_limit)) continue;
    log::info(kHttpLogTarget, "removing stale download {}", entry.path().string());
    std::error_code ignored;
    std::filesystem::remove(entry.path(), ignored);
  }
}

}  // namespace vakro::net
