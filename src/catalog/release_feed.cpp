/*
 * Reads the feed's JSON document into a ReleaseFeed in two stages. The field tables first fill raw
 * records that stay close to the document, and the normalize functions then parse times,
 * lower-case names, cut long texts and drop elements that lack what they need. Only the first
 * stage can reject the whole document; in the second, a bad element costs just itself.
 * parse_release_feed runs both, and also turns each accepted app rename into an announcement.
 */
#include "catalog/release_feed.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/json.h"
#include "base/unicode.h"
#include "catalog/rfc3339.h"

namespace vakro::catalog {
namespace {

constexpr std::size_t kMaxFeedTagBytes = 64;
constexpr std::size_t kMaxAssets = 300;
// Counts accepted notices from the document; the notices made from app renames come on top.
constexpr std::size_t kMaxNoticesPerKind = 20;
constexpr std::size_t kMaxDisplayNameBytes = 80;
constexpr std::size_t kMaxTitleBytes = 200;
constexpr std::size_t kMaxBodyBytes = 4000;
constexpr std::size_t kMaxLinkBytes = 2000;
constexpr std::string_view kReleaseOwner = "tandemora";

// The document's wire records above the element records.
struct RawRelease {
  std::optional<std::string> tag;
  std::optional<std::string> name;
  std::optional<std::string> published_at;
  std::optional<std::string> html_url;
  bool prerelease = false;
  std::optional<std::string> notes_markdown;
  std::vector<RawAsset> assets;
};

struct RawApp {
  std::optional<std::string> repo;
  std::optional<RawRelease> latest_release;
  std::optional<std::string> app_last_fetched;
};

// The apps in ascending byte order of their member names, one per name.
using RawApps = std::vector<std::pair<std::string, RawApp>>;

struct RawReleaseInfo {
  RawApps apps;
  std::optional<std::string> last_fetched;
};

struct RawNotices {
  std::vector<RawNotice> announcements;
  std::vector<RawNotice> alerts;
};

// One member for each section in kResponseFields. A section missing from the document leaves its
// member empty.
struct RawResponse {
  RawReleaseInfo release_info;
  std::vector<RawAppRename> app_renames;
  std::vector<RawRepoRename> repo_renames;
  RawNotices important_notices;
};

constexpr LenientField<RawRelease> kReleaseFields[] = {
    lenient_field<&RawRelease::tag>("tag"),
    lenient_field<&RawRelease::name>("name"),
    lenient_field<&RawRelease::published_at>("published_at"),
    lenient_field<&RawRelease::html_url>("html_url"),
    lenient_field<&RawRelease::prerelease>("prerelease"),
    lenient_field<&RawRelease::notes_markdown>("notes_markdown"),
    {"assets",
     [](RawRelease& release, const json::Value& value) { release.assets = read_raw_assets(value); }},
};

constexpr LenientField<RawApp> kAppFields[] = {
    lenient_field<&RawApp::repo>("repo"),
    {"latest_release",
     [](RawApp& app, const json::Value& value) {
       // A value that is no record leaves latest_release empty, and the app itself is kept.
       app.latest_release = read_lenient_record<RawRelease>(value, kReleaseFields);
     }},
    lenient_field<&RawApp::app_last_fetched>("app_last_fetched"),
};

// A map of apps: a repeated member name keeps its last value, and members
// whose value is no app record are left out.
RawApps read_raw_apps(const json::Value& value) {
  if (value.type() != json::Type::Object) return {};
  // Sorts pointers rather than members, so no JSON value is copied; they stay valid as long as
  // value does.
  std::vector<const json::Member*> members;
  members.reserve(value.as_object().size());
  for (const json::Member& member : value.as_object()) members.push_back(&member);
  // Has to be stable: members of equal name must stay in document order for the last of each run
  // to be the last one written.
  std::ranges::stable_sort(members, {}, &json::Member::key);
  RawApps apps;
  apps.reserve(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    // For the names a, b, a the sorted run is a, a, b, and the first a is skipped. The choice is
    // made before the value is read, so a last value that is no app record still displaces an
    // earlier good one.
    const bool repeated_later = i + 1 < members.size() && members[i + 1]->key == members[i]->key;
    if (repeated_later) continue;
    if (auto app = read_lenient_record<RawApp>(members[i]->value, kAppFields)) {
      apps.emplace_back(members[i]->key, std::move(*app));
    }
  }
  return apps;
}

constexpr LenientField<RawReleaseInfo> kReleaseInfoFields[] = {
    {"apps", [](RawReleaseInfo& info, const json::Value& value) { info.apps = read_raw_apps(value); }},
    lenient_field<&RawReleaseInfo::last_fetched>("last_fetched"),
};

constexpr LenientField<RawNotices> kNoticesFields[] = {
    {"announcements",
     [](RawNotices& notices, const json::Value& value) { notices.announcements = read_raw_notices(value); }},
    {"alerts",
     [](RawNotices& notices, const json::Value& value) { notices.alerts = read_raw_notices(value); }},
};

// A section that is no record takes its empty default.
constexpr LenientField<RawResponse> kResponseFields[] = {
    {"release_info",
     [](RawResponse& response, const json::Value& value) {
       response.release_info =
           read_lenient_record<RawReleaseInfo>(value, kReleaseInfoFields).value_or(RawReleaseInfo{});
     }},
    {"app_renames", [](RawResponse& response,
                       const json::Value& value) { response.app_renames = read_raw_app_renames(value); }},
    {"repo_renames", [](RawResponse& response,
                        const json::Value& value) { response.repo_renames = read_raw_repo_renames(value); }},
    {"important_notices",
     [](RawResponse& response, const json::Value& value) {
       response.important_notices =
           read_lenient_record<RawNotices>(value, kNoticesFields).value_or(RawNotices{});
     }},
};

// Takes the names from kResponseFields, so a section added to that table is also built by the
// parser without a second list to update.
bool is_section(std::string_view key) {
  return std::ranges::any_of(kResponseFields, [key](const auto& field) { return field.key == key; });
}

// Looks at the top level only. Sorting brings equal keys together, so comparing neighbours is
// enough; the keys are views into value. A root that is not an object has no keys and passes.
bool has_repeated_key(const json::Value& value) {
  if (value.type() != json::Type::Object) return false;
  std::vector<std::string_view> keys;
  keys.reserve(value.as_object().size());
  for (const json::Member& member : value.as_object()) keys.push_back(member.key);
  std::ranges::sort(keys);
  return std::ranges::adjacent_find(keys) != keys.end();
}

// Strict at the top level: any syntax error, a repeated top-level key, more
// than four positional sections or nesting of 128 levels inside a section
// make the document unreadable. Other top-level members are only
// syntax-checked, so their depth does not count.
std::optional<RawResponse> read_raw_response(std::string_view document) {
  static const json::ParseOptions kOptions{.max_depth = 127, .build_top_level_member = is_section};
  const auto root = json::parse(document, kOptions);
  // The repeat check must precede the lenient read, whose result no longer shows that a key came
  // twice.
  if (!root || has_repeated_key(*root)) return std::nullopt;
  return read_lenient_record<RawResponse>(*root, kResponseFields);
}

// Absent text gives no time; any other text is left to parse_rfc3339.
std::optional<std::int64_t> parse_time(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return parse_rfc3339(*text);
}

// Takes the raw release by value so that its strings can be moved out. A missing, empty or
// overlong tag drops the whole release, and app_update_status then sees an app with no release
// listed.
std::optional<FeedRelease> normalize_release(RawRelease raw) {
  if (!raw.tag || raw.tag->empty() || raw.tag->size() > kMaxFeedTagBytes) return std::nullopt;
  FeedRelease release{
      .tag = std::move(*raw.tag),
      .name = std::move(raw.name).value_or(std::string()),
      .published_at = parse_time(raw.published_at),
      .html_url = std::move(raw.html_url).value_or(std::string()),
      .prerelease = raw.prerelease,
      .notes_markdown = std::move(raw.notes_markdown).value_or(std::string()),
      .assets = {},
  };
  for (RawAsset& asset : raw.assets) {
    // The limit counts kept assets: of 310 assets whose first 20 lack an address, the other 290
    // are all kept.
    if (release.assets.size() == kMaxAssets) break;
    // Name and address are required; a missing digest does not drop the asset.
    if (!asset.name || !asset.download_url) continue;
    release.assets.push_back(FeedAsset{
        .name = std::move(*asset.name),
        .download_url = std::move(*asset.download_url),
        .size_bytes = asset.size_bytes,
        .sha256 = std::move(asset.sha256),
    });
  }
  return release;
}

FeedApp normalize_app(RawApp raw) {
  FeedApp app;
  // Anything but one slash is not "owner/name", and the app then counts as naming no repository.
  if (raw.repo && std::ranges::count(*raw.repo, '/') == 1) app.repo = std::move(raw.repo);
  if (raw.latest_release) app.latest_release = normalize_release(std::move(*raw.latest_release));
  app.app_last_fetched = parse_time(raw.app_last_fetched);
  return app;
}

// Several member names may lower-case to one id: the apps come in ascending
// order of their names, so the later one wins (photoapp over PhotoApp).
std::map<std::string, FeedApp> normalize_apps(RawApps raw) {
  std::map<std::string, FeedApp> apps;
  // insert_or_assign replaces an earlier entry, which the rule above needs; emplace would keep the
  // first one.
  for (auto& [name, app] : raw) apps.insert_or_assign(unicode::to_lower(name), normalize_app(std::move(app)));
  return apps;
}

// The document's display name cut to size, or else the lower-case key as received.
std::string display_name(std::string_view name, const std::string& key) {
  // Only the document's own name is cut; the key is returned whole.
  return name.empty() ? key : unicode::truncate_with_ellipsis(name, kMaxDisplayNameBytes);
}

std::optional<FeedAppRename> normalize_app_rename(const RawAppRename& raw) {
  // Both keys are needed because they form the rename's identity and the id of its notice. Display
  // names may be empty.
  if (raw.old_name_lower.empty() || raw.new_name_lower.empty()) return std::nullopt;
  return FeedAppRename{
      .old_name = display_name(raw.old_name, raw.old_name_lower),
      .old_name_lower = unicode::to_lower(raw.old_name_lower),
      .new_name = display_name(raw.new_name, raw.new_name_lower),
      .new_name_lower = unicode::to_lower(raw.new_name_lower),
      .description = unicode::truncate_with_ellipsis(raw.description, kMaxBodyBytes),
      .renamed_at = parse_time(raw.renamed_at),
  };
}

FeedNotice rename_notice(const FeedAppRename& rename) {
  // The id rests on the lower-case names alone, so a changed display name or description leaves it
  // the same: "rename:oldapp:newapp".
  return FeedNotice{
      .id = fmt::format("rename:{}:{}", rename.old_name_lower, rename.new_name_lower),
      .title = fmt::format("{} is now {}", rename.old_name, rename.new_name),
      .body = rename.description,
      .maybe_web_link = std::nullopt,
      .created_at = rename.renamed_at,
  };
}

std::vector<FeedNotice> normalize_notices(const std::vector<RawNotice>& raw, std::string_view kind) {
  std::vector<FeedNotice> notices;
  for (const RawNotice& notice : raw) {
    // Tested before each notice and against accepted ones, so blank notices do not use up the
    // limit.
    if (notices.size() == kMaxNoticesPerKind) break;
    if (auto normalized = normalize_notice(notice, kind)) notices.push_back(std::move(*normalized));
  }
  return notices;
}

bool holds_white_space(std::string_view text) {
  // Goes by code point, not by byte, so white space outside ASCII is found too; next_code_point
  // advances pos.
  for (std::size_t pos = 0; pos < text.size();) {
    if (unicode::is_white_space(unicode::next_code_point(text, pos))) return true;
  }
  return false;
}

std::optional<std::string> usable_link(const std::optional<std::string>& link) {
  // An overlong link is dropped, not cut, since a shortened address would lead somewhere else. The
  // notice stays, without a link.
  if (!link || link->size() > kMaxLinkBytes) return std::nullopt;
  if (!link->starts_with("https://") && !link->starts_with("http://")) return std::nullopt;
  if (holds_white_space(*link)) return std::nullopt;
  return link;
}

bool is_repository_byte(char c) {
  // Includes the slash because is_release_repository tests the whole name with it, after making
  // sure there is just one.
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '-' || c == '.' || c == '/' || c == '_';
}

}  // namespace

std::optional<FeedNotice> normalize_notice(const RawNotice& notice, std::string_view kind) {
  const std::string_view title = unicode::trim_white_space(notice.title);
  const std::string_view body = unicode::trim_white_space(notice.body);
  // One of the two texts is enough; a notice is dropped only when both are blank after trimming.
  if (title.empty() && body.empty()) return std::nullopt;
  // The id uses the time as written and the title before it is cut, so two long titles that differ
  // only near the end keep separate ids. Without a time the middle is empty, as in
  // "alert::Outage".
  return FeedNotice{
      .id = fmt::format("{}:{}:{}", kind, notice.created_at.value_or(std::string()), title),
      .title = unicode::truncate_with_ellipsis(title, kMaxTitleBytes),
      .body = unicode::truncate_with_ellipsis(body, kMaxBodyBytes),
      .maybe_web_link = usable_link(notice.maybe_web_link),
      .created_at = parse_time(notice.created_at),
  };
}

bool is_release_repository(std::string_view name) {
  const std::size_t slash = name.find('/');
  // The npos test must come first, because slash + 1 would otherwise wrap to 0.
  if (slash == std::string_view::npos || name.find('/', slash + 1) != std::string_view::npos) return false;
  // The owner is compared without regard to ASCII case, and a name that ends at the slash is
  // refused.
  return equals_ignoring_ascii_case(name.substr(0, slash), kReleaseOwner) && slash + 1 < name.size() &&
         std::ranges::all_of(name, is_repository_byte);
}

std::optional<ReleaseFeed> parse_release_feed(std::string_view document) {
  auto raw = read_raw_response(document);
  if (!raw) return std::nullopt;
  ReleaseFeed feed;
  feed.apps = normalize_apps(std::move(raw->release_info.apps));
  // The move above took only the apps out of release_info, so last_fetched is still intact here.
  feed.last_fetched = parse_time(raw->release_info.last_fetched);
  for (const RawAppRename& rename : raw->app_renames) {
    if (auto normalized = normalize_app_rename(rename)) feed.app_renames.push_back(std::move(*normalized));
  }
  for (RawRepoRename& rename : raw->repo_renames) {
    // Both names must qualify or the rename is dropped, so follow_repo_renames can only lead to
    // repositories of kReleaseOwner in a feed read here.
    if (!is_release_repository(rename.old_name) || !is_release_repository(rename.new_name)) continue;
    feed.repo_renames.push_back(FeedRepoRename{
        .old_name = std::move(rename.old_name),
        .new_name = std::move(rename.new_name),
        .renamed_at = parse_time(rename.renamed_at),
    });
  }
  feed.announcements = normalize_notices(raw->important_notices.announcements, "announcement");
  // Needs feed.app_renames filled by the loop above. These notices follow the document's own
  // announcements.
  for (const FeedAppRename& rename : feed.app_renames) feed.announcements.push_back(rename_notice(rename));
  feed.alerts = normalize_notices(raw->important_notices.alerts, "alert");
  return feed;
}

}  // namespace vakro::catalog
