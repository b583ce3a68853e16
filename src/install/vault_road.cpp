/*
 * Takes the vault app from a signed catalogue to an installed copy. A refresh fetches the index,
 * the catalogue and their signatures, has them verified for this platform and puts the result in
 * one process-wide cache. The release, update, notice and authorisation answers each start from a
 * copy of that cache, so until a refresh has stored a state they report no release, no update and
 * no permission to download. A download is authorised before it starts and again once the file is
 * on disk, then checked by size and hash. Detection reads the Windows uninstall entries, and the
 * installer and uninstaller run as child processes.
 */
#include "install/vault_road.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <utility>

#include "base/ascii.h"
#include "base/json_writer.h"
#include "catalog/catalog_lookup.h"
#include "catalog/va_version.h"
#include "channel/channel_texts.h"
#include "feed/channel_address.h"
#include "install/registry_text.h"
#include "net/capped_fetch.h"
#include "net/file_digest.h"
#include "platform/process.h"
#include "probe/machine_probe.h"

namespace vakro::install {
namespace {

namespace fs = std::filesystem;

// The full name serves twice: as the first uninstall subkey looked up and, like the short name, as
// an accepted DisplayName. Changing it stops existing installations from being found.
constexpr std::string_view kVaultName = "Korvessa VuZidoz";
constexpr std::string_view kVaultShortName = "VuZidoz";
constexpr std::string_view kVaultPublisher = "Vakro";
constexpr std::string_view kVaultExecutable = "vuzidoz-app.exe";
constexpr std::string_view kNotesAr =
    "للمثبّت إصدار موثّق مستقل. ويتحقق Vakro Vault أيضًا من تحديثات مكوّناته الموقّعة.";
constexpr std::string_view kNotesEn =
    "The installer has its own authenticated version. Vakro Vault also checks its signed component updates.";

// The mutex guards the optional. An empty state covers "not refreshed yet", "refresh failed" and
// "platform without builds" alike, so readers cannot tell these apart.
struct VaultCache {
  std::mutex mutex;
  std::optional<VaultCatalogState> state;
};

VaultCache& cache() {
  static VaultCache* const instance = new VaultCache();  // never destroyed: workers may outlive main
  return *instance;
}

void store_state(std::optional<VaultCatalogState> state) {
  std::lock_guard lock(cache().mutex);
  cache().state = std::move(state);
}

std::string feed_text(feed::FeedError code) {
  return channel::bilingual_message(code);
}

// The set leaves out slashes, spaces, '%', '?' and ':', so a name made only of these characters is
// a single path component without URL escapes or a query.
bool is_name_character(char c) {
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '.' || c == '_' || c == '-';
}

// A clock set before 1970 counts as 0, so the window checks never see a negative time.
std::int64_t unix_now(const platform::Clock& clock) {
  return std::max<std::int64_t>(clock.unix_seconds(), 0);
}

// Three outcomes: the outer error is a failed fetch, an empty inner value means the fetch
// succeeded but gave no body, and otherwise the body is returned as text. Callers decide whether a
// missing body is fatal.
std::expected<std::optional<std::string>, std::string> fetch_text(const net::HttpAgents& agents,
                                                                  const std::string& url, std::uint64_t cap) {
  auto body = net::fetch_body_capped(agents, url, cap);
  if (!body) return std::unexpected(std::move(body.error()));
  if (!*body) return std::optional<std::string>();
  return std::optional<std::string>(std::string((*body)->begin(), (*body)->end()));
}

// The file's status with links followed: an ordinary file (not a folder).
bool is_file_followed(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return !error && fs::exists(status) && !fs::is_directory(status);
}

// Turns one uninstall entry into an installation only if name, publisher, an absolute location and
// the executable on disk all agree. A failed check gives none, and the caller goes on to the next
// entry.
std::optional<backend::DetectedInstall> found_in(const platform::Registry& registry,
                                                 platform::RegistryRoot root, std::string_view subkey) {
  const auto key = registry.open_key(root, fmt::format("{}\\{}", kUninstallKey, subkey));
  if (!key) return std::nullopt;
  // A missing value becomes empty text, which fails the comparison below just as a wrong one does.
  const std::string name = read_registry_text(*key, "DisplayName").value_or("");
  const std::string publisher = read_registry_text(*key, "Publisher").value_or("");
  if ((name != kVaultName && name != kVaultShortName) || publisher != kVaultPublisher) return std::nullopt;
  const std::string location = read_registry_text(*key, "InstallLocation").value_or("");
  // A relative or missing location would be taken against the working folder.
  if (location.empty() || !fs::path(location).is_absolute()) return std::nullopt;
  const fs::path executable = fs::path(location) / kVaultExecutable;
  // An entry left behind after its files were deleted does not count as an installation.
  if (!is_file_followed(executable)) return std::nullopt;
  // A missing or unparsable version still leaves the app detected. vault_update_state then offers
  // no update, since it has nothing to compare.
  std::optional<catalog::SemanticVersion> version;
  if (const auto text = read_registry_text(*key, "DisplayVersion"))
    version = catalog::parse_version_tag(*text);
  return backend::DetectedInstall{.location = executable.string(),
                                  .identity = std::string(identity::kVaultAppId),
                                  .version = std::move(version),
                                  .source = backend::InstallOrigin::WindowsInstaller};
}

}  // namespace

// Builds the key that selects the platform's builds in the catalogue, for example Windows on Arm64
// gives "windows-arm64". Another system or processor gives none, which refresh_vault_catalog
// treats as "nothing to offer", not as an error.
std::optional<std::string> vault_platform_key(const probe::Profile& profile) {
  std::string_view os;
  switch (profile.os) {
    case probe::Os::Windows:
      os = "windows";
      break;
    case probe::Os::Macos:
      os = "macos";
      break;
    case probe::Os::Linux:
      os = "linux";
      break;
    default:
      return std::nullopt;
  }
  switch (profile.native_arch) {
    case probe::Arch::X64:
      return fmt::format("{}-x64", os);
    case probe::Arch::Arm64:
      return fmt::format("{}-arm64", os);
    default:
      return std::nullopt;
  }
}

// The end is exclusive: with expiry at 1000, a time of 1000 is already expired. The start allows
// 300 seconds of clock difference: with creation at 1000, a time of 700 passes and 699 is dated in
// the future. Expiry is tested first and wins if both apply.
std::optional<feed::FeedError> vault_window_error(const VaultCatalogState& state, std::int64_t now) {
  if (now >= state.expires()) return feed::FeedError::Expired;
  if (now + 300 < state.created()) return feed::FeedError::FutureDated;
  return std::nullopt;
}

// Fetches four texts in turn and verifies them together. A missing index or catalogue body is an
// error here, while a missing signature body is handed on as empty for verify_catalog to judge.
// The cache is not touched, so a caller must store the result itself.
std::expected<std::optional<VaultCatalogState>, std::string> fetch_vault_catalog(
    const net::HttpAgents& agents, std::string_view index_url, std::string_view catalog_url,
    std::string_view platform_key, const VaultSetup& setup) {
  if (!feed::parse_secure_url(index_url, false) || !feed::parse_secure_url(catalog_url, false))
    return std::unexpected("Invalid Vakro Vault source URL");
  const auto index = fetch_text(agents, std::string(index_url), kVaultIndexCap);
  if (!index) return std::unexpected(index.error());
  if (!*index) return std::unexpected("Vakro Vault index unavailable");
  const auto index_signature = fetch_text(agents, fmt::format("{}.sig", index_url), kVaultSignatureCap);
  if (!index_signature) return std::unexpected(index_signature.error());
  const auto catalog_signature = fetch_text(agents, fmt::format("{}.sig", catalog_url), kVaultSignatureCap);
  if (!catalog_signature) return std::unexpected(catalog_signature.error());
  const auto catalog = fetch_text(agents, std::string(catalog_url), kVaultCatalogCap);
  if (!catalog) return std::unexpected(catalog.error());
  if (!*catalog) return std::unexpected("Vakro Vault catalog unavailable");
  // The views borrow from the fetched strings, so those must stay alive until verify_catalog
  // returns.
  const auto optional_view = [](const std::optional<std::string>& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
  };
  auto verified = feed::verify_catalog(**index, optional_view(*index_signature), **catalog,
                                       optional_view(*catalog_signature), platform_key,
                                       unix_now(*setup.clock), setup.key_id, setup.public_key);
  if (!verified) return std::unexpected(feed_text(verified.error()));
  return std::move(*verified);
}

std::expected<void, std::string> refresh_vault_catalog(const net::HttpAgents& agents,
                                                       std::string_view index_url,
                                                       std::string_view catalog_url,
                                                       const VaultSetup& setup) {
  // Emptied before any network work, so a failed refresh leaves no older catalogue in use. The
  // lock is not held during the fetch, and other threads see an empty cache until the new state is
  // stored.
  store_state(std::nullopt);
  const probe::Profile profile = setup.profile ? setup.profile() : probe::machine_profile_snapshot();
  const std::optional<std::string> key = vault_platform_key(profile);
  if (!key) return {};
  auto fetched = fetch_vault_catalog(agents, index_url, catalog_url, *key, setup);
  if (!fetched) return std::unexpected(std::move(fetched.error()));
  store_state(std::move(*fetched));
  return {};
}

// Returns a copy, so the caller can use it without the lock while a refresh replaces the original.
// Two calls may return different states; take one snapshot for checks that belong together.
std::optional<VaultCatalogState> vault_catalog_snapshot() {
  std::lock_guard lock(cache().mutex);
  return cache().state;
}

void clear_vault_catalog() {
  store_state(std::nullopt);
}

// Builds the asset from the listed installer, naming it after the last part of its URL: a path
// ending in "files/setup.exe/" gives "setup.exe". The URL itself is kept unchanged. No installer,
// an empty name or a character outside the allowed set gives none.
std::optional<catalog::Asset> vault_artifact_from_catalog(const VaultCatalogState& state) {
  const std::optional<feed::VaultInstaller>& installer = state.listed_installer();
  if (!installer) return std::nullopt;
  std::string_view url = installer->url;
  if (url.ends_with('/')) url.remove_suffix(1);
  const std::string_view name = url.substr(url.rfind('/') == std::string_view::npos ? 0 : url.rfind('/') + 1);
  if (name.empty() || !std::ranges::all_of(name, is_name_character)) return std::nullopt;
  return catalog::Asset{.name = std::string(name),
                        .size = installer->size,
                        .url = installer->url,
                        .sha256 = ascii_lowercase(installer->sha256)};
}

bool vault_installer_kind_supported(std::string_view kind) {
  return kind == "exe" || kind == "msi";
}

// Compares against the catalogue cached at this moment, so an asset taken from an earlier
// catalogue stops matching once a refresh lists something different. The time window and the
// catalogue signature play no part here; authorize_vault_download tests those.
bool vault_artifact_matches_catalog(const catalog::Asset& asset) {
  const std::optional<VaultCatalogState> state = vault_catalog_snapshot();
  if (!state) return false;
  const std::optional<catalog::Asset> listed = vault_artifact_from_catalog(*state);
  return listed && *listed == asset;
}

std::optional<backend::DetectedInstall> detect_vault_install(const VaultSetup& setup) {
  const platform::Registry& registry = setup.discovery.registry_in_use();
  const std::string app_id(identity::kVaultAppId);
  // The order decides when several copies are registered: the current user's entry comes before
  // the machine-wide ones, and within a root the named subkey before the app id. The first entry
  // that passes found_in is returned.
  for (const platform::RegistryRoot root :
       {platform::kCurrentUser, platform::kLocalMachine64, platform::kLocalMachine32}) {
    if (!registry.open_key(root, kUninstallKey)) continue;
    for (const std::string_view subkey : {kVaultName, std::string_view(app_id)}) {
      if (auto found = found_in(registry, root, subkey)) return found;
    }
  }
  return std::nullopt;
}

// Blocks until the child exits, so it belongs on a worker thread. Success means exit code 0; a
// wait that yields no code counts as failure. uninstall_vault uses it too, so a change here
// affects both.
std::expected<void, std::string> run_vault_installer(const fs::path& path, const ChildContext& context) {
  platform::Command command{.program = path.string(),
                            .input = platform::Stdio::Null,
                            .output = platform::Stdio::Null,
                            .error = platform::Stdio::Null,
                            .owner_execute = true};
  auto child = platform::start_process(command, context.environment);
  if (!child) return std::unexpected("Could not start Vakro Vault installer");
  const auto code = child->wait();
  if (!code || *code != 0) return std::unexpected("Vakro Vault installer did not complete");
  return {};
}

std::expected<void, std::string> uninstall_vault(const fs::path& executable, const ChildContext& context) {
  const fs::path folder = executable.parent_path();
  // A bare file name has no parent. Without this check the uninstaller would be looked up in the
  // working folder.
  if (folder.empty()) return std::unexpected("Vakro Vault installation folder unavailable");
  const fs::path uninstaller = folder / "uninstall.exe";
  if (!is_file_followed(uninstaller)) return std::unexpected("Vakro Vault uninstaller unavailable");
  return run_vault_installer(uninstaller, context);
}

// The returned functions hold the repositories by reference, so that object must outlive the road.
// The setup is moved in and owned by the second function.
ExecutableInstallerRoad vault_executable_road(const channel::RepositoryView& repositories, VaultSetup setup) {
  return ExecutableInstallerRoad{
      .repository_status =
          [&repositories](std::string_view product_id) { return repositories.repository_status(product_id); },
      .run_and_detect = [setup = std::move(setup)](const catalog::KnownProduct&, const fs::path& installer,
                                                   const backend::JobControl&, const ProgressSink&)
          -> std::expected<std::optional<backend::DetectedInstall>, std::string> {
        // Exit code 0 alone does not show that the app is there, so detection runs afterwards. An
        // empty result is passed on as success without an installation, for the caller to judge.
        if (auto ran = run_vault_installer(installer, setup.child); !ran) return std::unexpected(ran.error());
        return detect_vault_install(setup);
      },
  };
}

std::int64_t ProcessVaultRoad::now() const {
  return unix_now(*setup_.clock);
}

// The result is inverted here: none means the refresh succeeded, and a text is the reason it
// failed.
std::optional<std::string> ProcessVaultRoad::refresh_vault_catalog(const net::HttpAgents& agents,
                                                                   std::string_view index_url,
                                                                   std::string_view catalog_url) const {
  auto refreshed = install::refresh_vault_catalog(agents, index_url, catalog_url, setup_);
  if (!refreshed) return std::move(refreshed.error());
  return std::nullopt;
}

bool ProcessVaultRoad::vault_artifact_matches_catalog(const catalog::Asset& asset) const {
  return install::vault_artifact_matches_catalog(asset);
}

// The gates run in order: the repository's verdict, a cached catalogue, its time window, its
// signature, an exact match with the listed asset, and finally disk space. The first refusal is
// returned.
channel::DownloadAuthorization ProcessVaultRoad::authorize_vault_download(const catalog::Asset& asset,
                                                                          const fs::path& target) const {
  if (std::optional<std::string> refused = repositories_.repository_status(feed::kVaultProductId))
    return std::unexpected(std::move(*refused));
  // One snapshot serves all the checks below, so a refresh in between cannot mix the signature of
  // one catalogue with the asset of another.
  const std::optional<VaultCatalogState> state = vault_catalog_snapshot();
  if (!state) return std::unexpected("Vakro Vault channel unavailable");
  if (const auto outside = vault_window_error(*state, now())) return std::unexpected(feed_text(*outside));
  if (!state->catalog_signed()) {
    return std::unexpected(
        "Vakro Vault installer catalog signature is missing; installation and rollback authorization require "
        "authenticated installer bytes.");
  }
  const std::optional<catalog::Asset> listed = vault_artifact_from_catalog(*state);
  if (!listed || *listed != asset) return std::unexpected("Vakro Vault download not authorized");
  const probe::Profile profile =
      setup_.probe_at ? setup_.probe_at(target) : probe::probe_machine_profile_at(target);
  // Rounds up to whole units of 1,048,576 bytes: 1,048,577 bytes need 2, while exactly 2,097,152
  // also need 2. The remainder test avoids the overflow that adding before the division could
  // cause.
  const std::uint64_t needed_mb = asset.size / 1'048'576 + (asset.size % 1'048'576 != 0 ? 1 : 0);
  // Unknown free space does not refuse the download; only a known shortage does.
  if (profile.disk_free_mb && *profile.disk_free_mb < needed_mb)
    return std::unexpected("Not enough disk space / مساحة القرص غير كافية");
  return {};
}

channel::DownloadAuthorization ProcessVaultRoad::verify_vault_installer(
    const catalog::Asset& asset, const fs::path& file,
    const std::optional<net::DownloadDigest>& written) const {
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  // Authorised again because the catalogue may have expired or been replaced while the file was
  // downloading.
  if (auto authorized = authorize_vault_download(asset, folder); !authorized) return authorized;
  std::error_code error;
  const auto size = fs::file_size(file, error);
  if (error) return std::unexpected("Cannot inspect Vakro Vault installer");
  // The size comparison comes before any hashing, so a truncated file is refused cheaply.
  if (size != asset.size) return std::unexpected("Vakro Vault installer size mismatch");
  if (!asset.sha256) return std::unexpected("Missing Vakro Vault checksum");
  feed::ChannelEntry entry{.product = std::string(feed::kVaultProductId),
                           .artifact_sha256 = ascii_lowercase(*asset.sha256),
                           .size = asset.size};
  // A digest supplied by the caller is used in place of hashing the file; without one, the file on
  // disk is given to verify_file_digest.
  const auto verified =
      written ? net::verify_download_digest(entry, *written) : net::verify_file_digest(entry, file);
  if (!verified) return std::unexpected(feed_text(verified.error()));
  return {};
}

// Offers the cached installer as an update or a first installation. An unusable catalogue, an
// unsupported format or a release without the asset gives none, so the caller learns that there is
// no offer but not why.
std::optional<channel::ResolvedEntry> ProcessVaultRoad::vault_update_state(
    const catalog::Release& release) const {
  const std::optional<VaultCatalogState> state = vault_catalog_snapshot();
  if (!state || vault_window_error(*state, now()) || !state->catalog_signed()) return std::nullopt;
  const std::optional<catalog::Asset> asset = vault_artifact_from_catalog(*state);
  if (!asset) return std::nullopt;
  // The listed installer has a value here, because vault_artifact_from_catalog returns none
  // without one.
  const feed::VaultInstaller& installer = *state->listed_installer();
  // Only an installed copy needs a version comparison, and then both versions must be readable and
  // the offered one strictly newer. With no copy found, the installer is offered whatever its
  // version.
  if (const auto installed = detect_vault_install(setup_)) {
    const auto offered = catalog::parse_version_tag(installer.version);
    if (!offered || !installed->version || !catalog::version_is_newer(*offered, *installed->version))
      return std::nullopt;
  }
  if (!vault_installer_kind_supported(installer.kind)) return std::nullopt;
  // The release may have been built from an earlier snapshot. Requiring an equal asset in it keeps
  // the offer in step with the current catalogue.
  for (const catalog::Asset& held : release.assets) {
    if (held == *asset) return channel::ResolvedEntry{held, model::PackageKind::Msi};
  }
  return std::nullopt;
}

// Gives at most one notice. A catalogue outside its time window hides the others, and a missing
// signature comes before an unsupported format.
channel::ChannelNotices ProcessVaultRoad::vault_catalog_notices() const {
  channel::ChannelNotices notices;
  const std::optional<VaultCatalogState> state = vault_catalog_snapshot();
  if (!state) return notices;
  if (const auto outside = vault_window_error(*state, now())) {
    notices.notices.push_back({.en = std::string(feed::feed_error_message(*outside, "en")),
                               .ar = std::string(feed::feed_error_message(*outside, "ar"))});
    return notices;
  }
  const std::optional<feed::VaultInstaller>& installer = state->listed_installer();
  if (!installer) return notices;
  if (!state->catalog_signed()) {
    notices.notices.push_back(
        {.en = "Vakro Vault installer catalog signature is missing. Its signed update version does not "
               "authenticate the installer.",
         .ar = "توقيع قائمة مثبّتات Vakro Vault غير متاح. رقم إصدار التحديث الموقّع لا يوثّق ملف المثبّت."});
  } else if (!vault_installer_kind_supported(installer->kind)) {
    notices.notices.push_back({.en = "This Vakro Vault installer format is unsupported on this platform.",
                               .ar = "صيغة مثبّت Vakro Vault هذه غير مدعومة على هذه المنصة."});
  }
  return notices;
}

// An empty cache is a success without a release, while a catalogue outside its window is an error.
channel::ChannelRelease ProcessVaultRoad::vault_release_entry(const catalog::KnownProduct&) const {
  const std::optional<VaultCatalogState> state = vault_catalog_snapshot();
  if (!state) return std::optional<catalog::Release>();
  if (const auto outside = vault_window_error(*state, now())) return std::unexpected(feed_text(*outside));
  const std::optional<feed::VaultInstaller>& installer = state->listed_installer();
  // The installer's version and the signed update version can differ. The installer's names the
  // release when one is listed, and the notes carry both.
  const std::string version = installer ? installer->version : state->version();
  json::Writer notes;
  notes.begin_object()
      .key("ar")
      .string(kNotesAr)
      .key("en")
      .string(kNotesEn)
      .key("installer_version")
      .string(version)
      .key("signed_update_version")
      .string(state->version())
      .end_object();
  const std::optional<feed::RepositoryProduct> listed = catalog::catalog_product(feed::kVaultProductId);
  catalog::Release release{
      .tag = version,
      .version = catalog::parse_version_tag(version),
      .name = fmt::format("Vakro Vault {}", version),
      .published_at = installer ? installer->published : std::nullopt,
      .html_url = listed ? listed->page.en : std::string(identity::kSiblingDownloadRoot),
      .notes = notes.take(),
      .prerelease = false,
      .assets = {},
  };
  // Without a usable installer the release is still returned, with no assets, so its version can
  // be shown although vault_update_state finds nothing to offer.
  if (auto asset = vault_artifact_from_catalog(*state)) release.assets.push_back(std::move(*asset));
  return std::optional(std::move(release));
}

}  // namespace vakro::install
