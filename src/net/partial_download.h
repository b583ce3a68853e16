#pragma once
// The files of a download on disk: the partial file beside the target that
// holds the first bytes received, the checksum test of a finished file, and
// the sweep of old files from the downloads folder. Callable from any thread;
// one download owns its partial file (the dispatcher never runs two
// downloads of one target at once).
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vakro::net {

// The target's name followed by ".{expected size}.part" (size 0 when none is
// given), in the target's folder.
[[nodiscard]] std::filesystem::path partial_download_path(const std::filesystem::path& target,
                                                          std::uint64_t expected_size);

struct PartialDownload {
  bool present = false;  // the partial file exists and is not empty
  std::uint64_t size = 0;

  bool operator==(const PartialDownload&) const = default;
};

[[nodiscard]] PartialDownload has_partial_download(const std::filesystem::path& target,
                                                   std::uint64_t expected_size);

// Deletes the partial file, then the target; failures are ignored.
void discard_partial_download(const std::filesystem::path& target, std::uint64_t expected_size);

// Digests compare as text ignoring ASCII case; texts of different length
// never match.
[[nodiscard]] bool digests_match(std::string_view actual, std::string_view expected);

// True when the file's digest matches `expected`; a file that cannot be
// read never matches.
[[nodiscard]] bool file_matches_sha256(const std::filesystem::path& path, std::string_view expected);

// Removes files of `folder` (not folders, not links) that are at least a
// minute old: a numbered partial file ("name.123.part") once older than
// `numbered_limit`, any other ".part" file at once, and every other file once
// older than `other_limit`. Each removal is logged; failures are silent.
void remove_stale_downloads(const std::filesystem::path& folder, std::chrono::nanoseconds numbered_limit,
                            std::chrono::nanoseconds other_limit);

}  // namespace vakro::net
