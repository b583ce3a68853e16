/*
 * Collects the builds chosen for this machine that have no stored notes yet, fetches their texts
 * in both languages and stores one JSON document per build. build_requests makes the list through
 * installer_choice, and load_release_notes turns each request into one job per language, fills the
 * gaps with fallback texts and writes to the state only after all jobs have run. The state's
 * release notes lock is held from before the list is built until the documents are stored, so two
 * loads cannot request the same build side by side.
 */
#include "channel/release_notes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>

#include "base/bounded_parallel.h"
#include "base/json_writer.h"
#include "base/unicode.h"
#include "channel/installer_choice.h"
#include "feed/channel_address.h"
#include "net/capped_fetch.h"

namespace vakro::channel {

namespace {

constexpr std::string_view kArabicFallback = "لا تتوفر ملاحظات لهذا الإصدار.";
constexpr std::string_view kEnglishFallback = "No release notes are available for this build.";
constexpr std::string_view kNotesWorkerStopped = "notes worker stopped";
constexpr std::array<std::string_view, 2> kLanguages{"en", "ar"};

struct NotesRequest {
  std::string product_id{};
  std::string url{};
  std::map<std::string, std::string> paths{};
  std::string base{};
};

// The notes of one language, when they can be had.
std::optional<std::string> fetch_notes(const net::HttpAgents& agents, const NotesRequest& request,
                                       std::string_view language) {
  const auto path = request.paths.find(std::string(language));
  if (path == request.paths.end()) return std::nullopt;
  const auto url = feed::join_url(request.base, path->second);
  if (!url) return std::nullopt;
  auto body = net::fetch_body_capped(agents, *url, kMaxReleaseNotesBytes);
  if (!body || !*body) return std::nullopt;
  std::string text((*body)->begin(), (*body)->end());
  // The text ends up in a JSON document, so bytes that are not valid UTF-8 count as notes that
  // could not be had.
  if (!unicode::is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::vector<NotesRequest> build_requests(const ChannelState& state) {
  const probe::Profile profile = state.machine_profile_snapshot();
  std::vector<NotesRequest> requests;
  for (const SharedChannelRecord& held : state.channel_records()) {
    const ChannelRecord& record = *held;
    ProductIdSet ids;
    for (const feed::ChannelEntry& entry : record.entries) ids.insert(entry.product);
    for (const std::string& id : ids) {
      // A product whose manifests are still due is left for a later load, as its entries may yet
      // change.
      if (state.awaits_release_manifests(id)) continue;
      const InstallerChoice choice = installer_choice(record, id, profile, state.package_preference_for(id));
      // A refused or empty choice has no build to fetch for; the position is checked before it
      // indexes the entries.
      if (!choice || !*choice || (*choice)->entry_position >= record.entries.size()) continue;
      const feed::ChannelEntry& entry = record.entries[(*choice)->entry_position];
      if (state.release_notes_for(entry.url)) continue;
      // Documents are stored by url, so a build reached through two products or records is
      // requested once, under the first product id.
      if (std::ranges::find(requests, entry.url, &NotesRequest::url) != requests.end()) continue;
      requests.push_back(
          {.product_id = id, .url = entry.url, .paths = entry.release_notes, .base = record.base});
    }
  }
  return requests;
}

}  // namespace

std::string_view release_notes_fallback(std::string_view language) {
  // Any code other than "ar" gets the English text.
  return language == "ar" ? kArabicFallback : kEnglishFallback;
}

std::string notes_document(const std::map<std::string, std::string>& texts) {
  json::Writer writer(json::Style::Compact);
  writer.begin_object();
  for (const auto& [language, text] : texts) writer.key(language).string(text);
  writer.end_object();
  return writer.take();
}

std::expected<std::vector<std::string>, std::string> load_release_notes(const net::HttpAgents& agents,
                                                                        ChannelState& state) {
  // Held for the whole run, so a second check's load sees this one's documents.
  const std::scoped_lock lock(state.release_notes_lock());
  const std::vector<NotesRequest> requests = build_requests(state);
  // One slot per request, sized beforehand, so a result can be filed by its job number.
  std::vector<std::map<std::string, std::string>> texts(requests.size());
  const auto ran = run_bounded_parallel<std::optional<std::string>>(
      requests.size() * kLanguages.size(),
      [&](std::size_t job) { return fetch_notes(agents, requests[job / 2], kLanguages[job % 2]); },
      [&](std::size_t job, std::optional<std::string> text) {
        const std::string_view language = kLanguages[job % 2];
        texts[job / 2].insert_or_assign(
            std::string(language), text ? std::move(*text) : std::string(release_notes_fallback(language)));
      },
      kNotesWorkerStopped);
  // Returning before the first store keeps a failed run from leaving some builds with documents
  // and others without.
  if (!ran) return std::unexpected(ran.error());

  std::vector<std::string> stored;
  for (std::size_t number = 0; number < requests.size(); ++number) {
    // A document is stored even when both its texts are fallbacks, and the product is reported all
    // the same.
    state.store_release_notes(requests[number].url, notes_document(texts[number]));
    stored.push_back(requests[number].product_id);
  }
  return stored;
}

}  // namespace vakro::channel
