/*
 * Decides whether an asset may be downloaded or installed, answering with success or a refusal
 * text. Assets that match the vault's catalogue are judged by the vault alone. The others go
 * through `vouch`, which finds a record offering the asset and checks its trust, dates and
 * repository status. A finished download is then compared with the vouched entry's digest, while
 * an install request chooses the entry again under the current preference and probes the machine.
 */
#include "channel/download_authorization.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/bilingual.h"
#include "channel/channel_texts.h"
#include "channel/installer_choice.h"
#include "feed/release_selection.h"
#include "net/file_digest.h"
#include "probe/build_choice.h"

namespace vakro::channel {
namespace {

using feed::ChannelEntry;
using feed::FeedError;
using feed::IndexTrust;

// Copies the text, so the refusal owns it, and converts to either result type used here because
// both carry a string error.
std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(text));
}

// A channel vouches only for the products its repository supplies: a
// user-added repository's index that lists a core product's id authorises
// nothing for it.
bool offers(const ChannelRecord& record, const ChannelEntry& entry, const catalog::Asset& wanted) {
  if (!record.product_ids.contains(entry.product)) return false;
  // An entry whose artifact does not resolve offers nothing. A matching product id is not enough:
  // the resolved asset must equal the wanted one.
  const auto asset = resolve_entry_artifact(record.base, entry);
  return asset && *asset == wanted;
}

// Returns a position rather than a pointer, so that it stays meaningful when the record's handle
// is moved into `Vouched`. The first match wins.
std::optional<std::size_t> offering_entry(const ChannelRecord& record, const catalog::Asset& wanted) {
  const auto found = std::ranges::find_if(
      record.entries, [&](const ChannelEntry& entry) { return offers(record, entry, wanted); });
  if (found == record.entries.end()) return std::nullopt;
  return static_cast<std::size_t>(found - record.entries.begin());
}

// The record, trusted and within its window, and its entry for the asset.
struct Vouched {
  // `entry()` refers into this record, so keep the `Vouched` alive while the reference is in use.
  // `position` must come from a search of this same record.
  SharedChannelRecord record;
  std::size_t position = 0;

  [[nodiscard]] const ChannelEntry& entry() const { return record->entries[position]; }
};

// `unmatched` is the refusal for a record that was returned but in which the asset is not found;
// having no record at all gives the channel-unavailable text.
std::expected<Vouched, std::string> vouch(const ChannelContext& context, const catalog::Asset& wanted,
                                          std::string_view unmatched) {
  auto record = context.state.find_record(
      [&](const ChannelRecord& held) { return offering_entry(held, wanted).has_value(); });
  if (!record) return refuse(texts::kChannelUnavailable);
  if (record->trust != IndexTrust::Trusted && record->trust != IndexTrust::UnsignedAllowed) {
    // The cast relies on each refused trust value having the number of its matching `FeedError`,
    // so the two enums must be changed together.
    return refuse(bilingual_message(static_cast<FeedError>(record->trust)));
  }
  // Trust was settled at refresh time, but a held record can run out afterwards, so the clock is
  // read on each call. The end is exclusive: with `expires` 1000, a `now` of 999 passes and 1000
  // is refused.
  const std::int64_t now = unix_now(context.clock);
  if (now >= record->expires) return refuse(bilingual_message(FeedError::Expired));
  if (feed::is_future_dated(record->created, now)) return refuse(bilingual_message(FeedError::FutureDated));
  // The lookup's predicate answers yes or no, so the position is searched for again in the record
  // that came back.
  const auto position = offering_entry(*record, wanted);
  if (!position) return refuse(unmatched);
  if (auto refusal = context.repositories.repository_status(record->entries[*position].product)) {
    return refuse(*refusal);
  }
  return Vouched{.record = std::move(record), .position = *position};
}

std::string issue_lines(const probe::BuildChoice& choice) {
  std::string lines;
  for (const probe::RequirementIssue& issue : choice.issues) {
    // The separator goes before each line but the first: two issues give two lines with no
    // trailing break, and no issues give an empty string.
    if (!lines.empty()) lines += '\n';
    lines += bilingual(issue.en, issue.ar);
  }
  return lines;
}

// The build must still suit this machine with the target volume's free space.
DownloadAuthorization check_requirements(const ChannelContext& context, const ChannelRecord& record,
                                         const ChannelEntry& entry,
                                         const std::filesystem::path& install_path) {
  const auto candidate = feed::resolve_index_entry(entry, record.base);
  // Two layers are unwrapped: an error has its own feed text, while success without a candidate
  // means an installer that is not supported.
  if (!candidate) return refuse(bilingual_message(candidate.error()));
  if (!*candidate) return refuse(texts::kUnsupportedInstaller);
  const probe::Profile profile = context.probe_at(install_path);
  // The span holds just this candidate, so the probe cannot pass by picking another build. It
  // points into `candidate`, which must outlive the choice.
  const auto choice = probe::choose_build(profile, std::span<const feed::BuildCandidate>(&**candidate, 1));
  if (!choice) return refuse(texts::kNoCompatibleBuild);
  // `Blocked` is the one outcome that refuses; any other lets the install go ahead.
  if (choice->outcome == probe::BuildOutcome::Blocked) return refuse(issue_lines(*choice));
  return {};
}

// Without `written` the file is read and hashed.
DownloadAuthorization authorize_file(const ChannelContext& context, const catalog::Asset& asset,
                                     const std::filesystem::path& file,
                                     const std::optional<net::DownloadDigest>& written) {
  // The vault's answer is final: its refusal does not fall through to the channel records.
  if (context.vault.vault_artifact_matches_catalog(asset))
    return context.vault.verify_vault_installer(asset, file, written);
  auto vouched = vouch(context, asset, texts::kDownloadNotAuthorized);
  if (!vouched) return std::unexpected(std::move(vouched.error()));
  const auto verified = written ? net::verify_download_digest(vouched->entry(), *written)
                                : net::verify_file_digest(vouched->entry(), file);
  if (!verified) return refuse(bilingual_message(verified.error()));
  return {};
}

}  // namespace

DownloadAuthorization authorize_download(const ChannelContext& context, const catalog::Asset& asset,
                                         const std::filesystem::path& file) {
  return authorize_file(context, asset, file, std::nullopt);
}

DownloadAuthorization authorize_download(const ChannelContext& context, const catalog::Asset& asset,
                                         const std::filesystem::path& file,
                                         const net::DownloadDigest& written) {
  return authorize_file(context, asset, file, written);
}

DownloadAuthorization authorize_installer(const ChannelContext& context, const catalog::Asset& asset,
                                          const std::filesystem::path& install_path) {
  if (context.vault.vault_artifact_matches_catalog(asset)) {
    return context.vault.authorize_vault_download(asset, install_path);
  }
  auto vouched = vouch(context, asset, texts::kNotAuthorizedByIndex);
  if (!vouched) return std::unexpected(std::move(vouched.error()));
  const ChannelRecord& record = *vouched->record;
  const std::string& product = vouched->entry().product;
  // Profile and preference are read from the state now, so a change since the job's earlier call
  // takes effect here.
  const InstallerChoice choice = installer_choice(record, product, context.state.machine_profile_snapshot(),
                                                  context.state.package_preference_for(product));
  if (!choice) return std::unexpected(choice.error());
  if (!*choice) return refuse(texts::kNoInstallerForPreference);
  const ChannelEntry& chosen = record.entries[(*choice)->entry_position];
  // The chosen entry may differ from the vouched one. If the asset is the file of entry 0 and the
  // preference now selects entry 1, entry 1 resolves to another file and the job is refused.
  if (!offers(record, chosen, asset)) return refuse(texts::kPreferenceChanged);
  return check_requirements(context, record, chosen, install_path);
}

}  // namespace vakro::channel
