#pragma once
// The release-information feed: one JSON document describing, per app id,
// the repository and latest release, plus renames, announcements and alerts.
// parse_release_feed reads it strictly at the top level and leniently inside
// each section, and normalises it: lower-cased app ids, lengths and counts
// capped, times in Unix seconds. Pure, callable from any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/release_feed_records.h"

namespace vakro::catalog {

struct FeedAsset {
  std::string name;
  std::string download_url;
  std::uint64_t size_bytes = 0;
  std::optional<std::string> sha256;  // as the document has it, unchecked

  bool operator==(const FeedAsset&) const = default;
};

struct FeedRelease {
  std::string tag;  // 1 to 64 bytes
  std::string name;
  std::optional<std::int64_t> published_at;
  std::string html_url;
  bool prerelease = false;
  std::string notes_markdown;
  std::vector<FeedAsset> assets;  // at most 300

  bool operator==(const FeedRelease&) const = default;
};

struct FeedApp {
  std::optional<std::string> repo;  // "owner/name": exactly one "/"
  std::optional<FeedRelease> latest_release;
  std::optional<std::int64_t> app_last_fetched;

  bool operator==(const FeedApp&) const = default;
};

struct FeedNotice {
  std::string id;
  std::string title;
  std::string body;
  std::optional<std::string> maybe_web_link;
  std::optional<std::int64_t> created_at;

  bool operator==(const FeedNotice&) const = default;
};

struct FeedAppRename {
  std::string old_name;
  std::string old_name_lower;
  std::string new_name;
  std::string new_name_lower;
  std::string description;
  std::optional<std::int64_t> renamed_at;

  bool operator==(const FeedAppRename&) const = default;
};

struct FeedRepoRename {
  std::string old_name;
  std::string new_name;
  std::optional<std::int64_t> renamed_at;

  bool operator==(const FeedRepoRename&) const = default;
};

struct ReleaseFeed {
  std::map<std::string, FeedApp> apps;  // lower-cased app id; byte order
  std::optional<std::int64_t> last_fetched;
  std::vector<FeedAppRename> app_renames;
  std::vector<FeedRepoRename> repo_renames;
  std::vector<FeedNotice> announcements;  // at most 20 read, then one per app rename
  std::vector<FeedNotice> alerts;         // at most 20
  // Set by whoever read the document from a local mirror: its base address,
  // ending in "/". Never set by parsing.
  std::optional<std::string> mirror_base;

  bool operator==(const ReleaseFeed&) const = default;
};

// None when the document is unreadable; never a partial feed, never a reason.
[[nodiscard]] std::optional<ReleaseFeed> parse_release_feed(std::string_view document);

// `kind` is "announcement" or "alert"; none when the notice is left out.
[[nodiscard]] std::optional<FeedNotice> normalize_notice(const RawNotice& notice, std::string_view kind);

// "tandemora/<name>" (owner without regard to ASCII case), of ASCII letters,
// digits, "-", ".", "/" and "_".
[[nodiscard]] bool is_release_repository(std::string_view name);

}  // namespace vakro::catalog
