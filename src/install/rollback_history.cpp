/*
 * Keeps, for each product, a folder under "rollback" in the data directory, holding history.json
 * and the installers it names, and checks installer files against their asset's size and SHA-256.
 * A new build is kept first and recorded second: recording moves the old current build to previous
 * and prunes installers that neither entry names. Histories and installers are written to a staged
 * file in that folder, which then takes its final name. Lookups of the history go through
 * existing_rollback_dir, which creates nothing, while writing it or forming an installer's path
 * creates the folder. The last functions choose which package kinds suit an installed copy.
 */
#include "install/rollback_history.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/log.h"
#include "base/unicode.h"
#include "catalog/brand.h"
#include "catalog/code_host_release.h"
#include "install/install_log.h"
#include "install/staged_file.h"
#include "platform/bounded_read.h"
#include "platform/descriptor_digest.h"
#include "platform/file_steps.h"
#include "platform/real_directory.h"
#include "store/user_dirs.h"

namespace vakro::install {
namespace {

namespace fs = std::filesystem;
using model::PackageKind;

constexpr std::string_view kHistoryFile = "history.json";
constexpr std::string_view kUnsafeMetadata = "Unsafe rollback metadata";
constexpr std::string_view kMissingDigest = "Missing valid SHA-256";
constexpr std::string_view kUnsupportedName = "Unsupported artifact filename";
constexpr std::string_view kSizeMismatch = "Artifact size mismatch or unsafe file; installation refused";
constexpr std::string_view kDigestMismatch = "Artifact SHA-256 mismatch; installation refused";
constexpr std::size_t kMaxExtensionBytes = 12;

// Tests the shape of the text, 64 hexadecimal digits in either case; no file is read.
bool is_sha256_text(std::string_view text) {
  return text.size() == 64 && std::ranges::all_of(text, is_ascii_hex_digit);
}

bool has_valid_digest(const catalog::Asset& asset) {
  return asset.sha256 && is_sha256_text(*asset.sha256);
}

std::unexpected<std::string> failure(std::string_view text) {
  return std::unexpected(std::string(text));
}

std::unexpected<std::string> described(const std::error_code& error) {
  return std::unexpected(error.message());
}

// For the step that gives a staged file its final name, so its message differs from a failed write
// or flush.
std::unexpected<std::string> not_persisted(const std::error_code& error) {
  return std::unexpected(fmt::format("failed to persist temporary file: {}", error.message()));
}

// The last component of the name, "/" and "\" both separating, as a
// Windows path's file name.
std::optional<std::string_view> file_name_of(std::string_view name) {
  while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
  if (const std::size_t separator = name.find_last_of("/\\"); separator != std::string_view::npos)
    name.remove_prefix(separator + 1);
  if (name == "..") return std::nullopt;
  return name;
}

// The ending for a kept installer's name, its case left alone except for ".tar.gz": "Setup.MSI"
// gives "MSI" and "App.TAR.GZ" gives "tar.gz". None when the name has no usable ending, and such
// an asset cannot be kept.
std::optional<std::string> extension_of(std::string_view name) {
  // Tested ahead of the last dot, which alone would give "gz".
  if (ascii_lowercase(name).ends_with(".tar.gz")) return "tar.gz";
  const std::optional<std::string_view> file = file_name_of(name);
  if (!file) return std::nullopt;
  const std::size_t dot = file->rfind('.');
  // A name whose single dot comes first, such as ".msi", has no extension.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view extension = file->substr(dot + 1);
  // An empty extension would end the kept name in a dot, which Windows
  // drops: the copy would then be pruned as a stray.
  if (extension.empty() || extension.size() > kMaxExtensionBytes) return std::nullopt;
  if (!std::ranges::all_of(extension, [](char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }))
    return std::nullopt;
  return std::string(extension);
}

// What a kept or downloaded installer is checked against must be there.
Outcome check_asset(const catalog::Asset& asset) {
  if (!has_valid_digest(asset)) return failure(kMissingDigest);
  // The size is also the limit for reading and hashing the file, so 0 is refused as missing.
  if (asset.size == 0 || !catalog::is_safe_file_name(asset.name))
    return failure("Missing artifact size or unsafe filename");
  return {};
}

// Digests compare without case: kept files are named by the lower-case
// digest and verified without case, so "ABC…" and "abc…" are one build.
bool same_digest(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  // Two missing digests count as one build, and one missing beside one present as two;
  // record_rollback_artifact moves current to previous on that answer.
  if (!a || !b) return !a && !b;
  return equals_ignoring_ascii_case(*a, *b);
}

// A kept installer's name: 64 hexadecimal digits before the first dot.
bool looks_kept(std::string_view name) {
  // Without a dot, find returns npos and substr takes the whole name, so a bare digest counts as
  // well. "history.json" does not, which keeps pruning away from the history.
  return is_sha256_text(name.substr(0, name.find('.')));
}

// Deletes the files of `folder` named like kept installers, save `kept`.
void prune_kept_installers(const fs::path& folder, const std::vector<std::string>& kept) {
  // Pruning is best effort: a folder that can't be listed or a file that can't be deleted leaves
  // strays behind and fails nothing.
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) return;
    const std::string name = entries->path().filename().string();
    if (!unicode::is_valid_utf8(name) || !looks_kept(name)) continue;
    // The comparison minds case. kept_installer_name writes digests in lower case, so a file named
    // with upper-case digits matches nothing here and is deleted.
    if (std::ranges::find(kept, name) != kept.end()) continue;
    std::error_code ignored;
    // symlink_status looks at the entry itself, so a link is left in place and not judged by its
    // target.
    const fs::file_status status = fs::symlink_status(entries->path(), ignored);
    if (fs::is_directory(status) || fs::is_symlink(status)) continue;
    fs::remove(entries->path(), ignored);
  }
}

// What the history names, when the name of `current` can be formed.
std::vector<std::string> named_installers(const store::ProductHistory& history) {
  // Expects a history with a current build, as record_rollback_artifact has just set one: without
  // it the list comes back empty, whatever previous holds.
  std::vector<std::string> kept;
  if (history.current) {
    if (auto current = kept_installer_name(history.current->asset)) {
      kept.push_back(std::move(*current));
      if (history.previous) {
        if (auto previous = kept_installer_name(history.previous->asset))
          kept.push_back(std::move(*previous));
      }
    } else if (history.previous) {
      if (auto previous = kept_installer_name(history.previous->asset)) kept.push_back(std::move(*previous));
    }
  }
  return kept;
}

// The product's rollback folder, not created: reading must leave no trace.
std::expected<fs::path, std::string> existing_rollback_dir(const store::UserDirs& dirs,
                                                           std::string_view product_id) {
  // The identifier becomes a folder name, so it is checked before a path is built from it.
  if (!store::is_safe_product_id(product_id)) return failure("Unsafe product identifier");
  fs::path folder = dirs.data / "rollback" / product_id;
  if (auto checked = platform::check_real_directory(folder, platform::FolderNaming::ByPath); !checked)
    return std::unexpected(checked.error());
  return folder;
}

}  // namespace

std::expected<fs::path, std::string> product_rollback_dir(const store::UserDirs& dirs,
                                                          std::string_view product_id) {
  if (!store::is_safe_product_id(product_id)) return failure("Unsafe product identifier");
  fs::path folder = dirs.data / "rollback" / product_id;
  if (auto ensured = platform::ensure_real_directory(folder, platform::FolderNaming::ByPath); !ensured)
    return std::unexpected(ensured.error());
  return folder;
}

std::expected<store::ProductHistory, std::string> read_rollback_history(const store::UserDirs& dirs,
                                                                        std::string_view product_id) {
  const auto folder = existing_rollback_dir(dirs, product_id);
  if (!folder) return std::unexpected(folder.error());
  const auto text =
      platform::read_bounded(*folder / kHistoryFile, {.max_bytes = kMaxHistoryBytes, .refuse_link = true});
  if (!text) {
    const std::error_code error = text.error();
    // A product with no recorded build has no file. That reads as an empty history, which
    // record_rollback_artifact can start from and rollback_product refuses for want of a previous
    // build.
    if (error == std::errc::no_such_file_or_directory) return store::ProductHistory{};
    // A link, a folder, an oversized file or one that is not ordinary shares one refusal, and
    // nothing of it is parsed.
    if (error == std::errc::too_many_symbolic_link_levels || error == std::errc::is_a_directory ||
        error == std::errc::file_too_large || error == platform::not_ordinary_file()) {
      return failure(kUnsafeMetadata);
    }
    return described(error);
  }
  auto history = store::parse_product_history(*text);
  if (!history)
    return std::unexpected(fmt::format("Could not read rollback metadata ({})", history.error().to_string()));
  return std::move(*history);
}

// Looks at the file without parsing it, so a damaged history still counts as kept. A link under
// that name does not, in line with the read, which refuses links.
bool rollback_history_kept(const store::UserDirs& dirs, std::string_view product_id) {
  const auto folder = existing_rollback_dir(dirs, product_id);
  if (!folder) return false;
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(*folder / kHistoryFile, error));
}

Outcome write_rollback_history(const store::UserDirs& dirs, std::string_view product_id,
                               const store::ProductHistory& history) {
  const auto folder = product_rollback_dir(dirs, product_id);
  if (!folder) return std::unexpected(folder.error());
  const fs::path target = *folder / kHistoryFile;
  std::error_code ignored;
  const fs::file_status status = fs::symlink_status(target, ignored);
  // A missing target passes, as on the first write; a folder or link under the history's name is
  // refused before anything is staged.
  if (fs::is_directory(status) || fs::is_symlink(status)) return failure(kUnsafeMetadata);
  const auto text = store::format_product_history(history);
  if (!text) return std::unexpected(text.error());
  auto staged = StagedFile::create(*folder);
  if (!staged) return described(staged.error());
  if (auto error = staged->write_text(*text)) return described(error);
  // The flush must come before the replace: in the other order, a power loss could leave
  // history.json under its name with its contents not yet on the disk. Until the replace, the old
  // history stays as it was.
  if (auto error = staged->flush()) return described(error);
  if (auto error = staged->replace(target)) return not_persisted(error);
  return {};
}

// A digest "AB12…" with the name "Setup.msi" gives "ab12….msi". Product and release play no part
// in the name, so two releases of a product with the same bytes and extension share one kept file.
std::expected<std::string, std::string> kept_installer_name(const catalog::Asset& asset) {
  if (!has_valid_digest(asset)) return failure(kMissingDigest);
  const std::optional<std::string> extension = extension_of(asset.name);
  if (!extension) return failure(kUnsupportedName);
  return fmt::format("{}.{}", ascii_lowercase(*asset.sha256), *extension);
}

// Says where the installer belongs, not that it is there. The product's folder is created on the
// way.
std::expected<fs::path, std::string> saved_artifact_path(const store::UserDirs& dirs,
                                                         std::string_view product_id,
                                                         const catalog::Asset& asset) {
  const auto name = kept_installer_name(asset);
  if (!name) return std::unexpected(name.error());
  const auto folder = product_rollback_dir(dirs, product_id);
  if (!folder) return std::unexpected(folder.error());
  return *folder / *name;
}

// Kind, size, identity and digest are all taken from one open handle, and that handle goes into
// the result. What was hashed is therefore what the caller holds, even if the path comes to name
// another file.
std::expected<VerifiedArtifact, std::string> open_verified_artifact(const catalog::Asset& asset,
                                                                    const fs::path& file) {
  if (auto usable = check_asset(asset); !usable) return std::unexpected(usable.error());
  // What is run is never read from a folder that is a link or another user's.
  if (const std::error_code refused = platform::check_folders_above(file))
    return std::unexpected(refused.message());
  auto opened = platform::open_no_follow(file);
  if (!opened) {
    if (opened.error() == std::errc::too_many_symbolic_link_levels) return failure(kSizeMismatch);
    return described(opened.error());
  }
  const auto facts = platform::facts_of(*opened);
  if (!facts) return described(facts.error());
  // A wrong size is settled here, without reading the contents.
  if (facts->kind != platform::FileKind::Regular || facts->size != asset.size) return failure(kSizeMismatch);
  // Taken before the read, so a write during it shows as a change later.
  const auto identity = platform::identity_of(*opened);
  if (!identity) return described(identity.error());
  const auto digest = platform::sha256_of_descriptor(opened->get(), asset.size);
  if (!digest) {
    // It grew while it was read.
    if (digest.error() == std::errc::file_too_large) return failure(kSizeMismatch);
    return described(digest.error());
  }
  // Fewer bytes than the size seen above: the file shrank in between.
  if (digest->bytes != asset.size) return failure(kSizeMismatch);
  if (!equals_ignoring_ascii_case(digest->sha256, *asset.sha256)) return failure(kDigestMismatch);
  return VerifiedArtifact(asset, file, std::move(*opened), *identity);
}

// The opened file is dropped on return, so the answer speaks for the moment of the check. A caller
// that goes on to use the file itself holds on to the VerifiedArtifact instead.
Outcome verify_saved_artifact(const catalog::Asset& asset, const fs::path& file) {
  const auto verified = open_verified_artifact(asset, file);
  if (!verified) return std::unexpected(verified.error());
  return {};
}

// An identity at the path equal to the one taken before hashing spares a second read. A different
// one, or one that can't be read, leads to a full check of the file now at the path.
Outcome VerifiedArtifact::still_verified() {
  const auto now = platform::identity_at(path_);
  if (now && *now == identity_) return {};
  return verify_again();
}

// Success replaces the handle and identity together; on failure the object keeps its old ones, and
// the caller gets the reason.
Outcome VerifiedArtifact::verify_again() {
  auto again = open_verified_artifact(asset_, path_);
  if (!again) return std::unexpected(std::move(again.error()));
  *this = std::move(*again);
  return {};
}

// With no copy pending, the installer was kept and verified earlier, and its path is the whole
// answer. Otherwise the copy is flushed before it gets its final name, so that a file under a
// digest's name has its contents on the disk.
std::expected<fs::path, std::string> PendingKeep::finish() {
  if (!copy_) return kept_;
  if (auto error = copy_->flush()) return described(error);
  // Kept for a rollback some day, not read now.
  copy_->forget_cached();
  if (auto error = copy_->move_to_new(kept_)) return not_persisted(error);
  // With the copy let go, a second call returns the path and moves nothing.
  copy_.reset();
  return kept_;
}

// Leaves a verified copy under a temporary name, for finish to put in place; until then no file
// bears the kept name. An installer already kept needs no download, and `downloaded` is then not
// opened.
std::expected<PendingKeep, std::string> start_keeping_installer(const store::UserDirs& dirs,
                                                                std::string_view product_id,
                                                                const catalog::Asset& asset,
                                                                const fs::path& downloaded) {
  if (auto usable = check_asset(asset); !usable) return std::unexpected(usable.error());
  auto kept = saved_artifact_path(dirs, product_id, asset);
  if (!kept) return std::unexpected(kept.error());
  std::error_code absent;
  (void)fs::status(*kept, absent);
  // status reports a missing file through the error code, so a clear code means something already
  // bears this name.
  if (!absent) {
    // A kept file that no longer matches its digest fails the keeping; it is not replaced from the
    // download.
    if (auto verified = verify_saved_artifact(asset, *kept); !verified)
      return std::unexpected(verified.error());
    return PendingKeep(std::move(*kept), std::nullopt);
  }
  // One read: the copy is hashed as it is written, so it holds exactly
  // what was verified, and so did the download as it was copied.
  const auto source = platform::open_no_follow(downloaded);
  if (!source) {
    if (source.error() == std::errc::too_many_symbolic_link_levels) return failure(kSizeMismatch);
    return described(source.error());
  }
  const auto facts = platform::facts_of(*source);
  if (!facts) return described(facts.error());
  if (facts->kind != platform::FileKind::Regular || facts->size != asset.size) return failure(kSizeMismatch);
  if (!kept->has_parent_path()) return failure("No rollback directory");
  // Staged in the folder it will stay in, so finish has a move to make and no second copy.
  auto staged = StagedFile::create(kept->parent_path());
  if (!staged) return described(staged.error());
  const auto copied = staged->copy_hashing(*source, asset.size);
  if (!copied) {
    // It grew while it was copied.
    if (copied.error() == std::errc::file_too_large) return failure(kSizeMismatch);
    return described(copied.error());
  }
  if (copied->bytes != asset.size) return failure(kSizeMismatch);
  if (!equals_ignoring_ascii_case(copied->sha256, *asset.sha256)) return failure(kDigestMismatch);
  return PendingKeep(std::move(*kept), std::move(*staged));
}

std::expected<fs::path, std::string> keep_verified_installer(const store::UserDirs& dirs,
                                                             std::string_view product_id,
                                                             const catalog::Asset& asset,
                                                             const fs::path& downloaded) {
  auto keeping = start_keeping_installer(dirs, product_id, asset, downloaded);
  if (!keeping) return std::unexpected(std::move(keeping.error()));
  return keeping->finish();
}

// With current B and previous A, recording C gives current C and previous B, and A's installer is
// pruned. Recording B again refreshes its entry and leaves A as previous, so reinstalling a build
// does not use up the one to go back to. Recording A gives current A and previous B.
Outcome record_rollback_artifact(const store::UserDirs& dirs, std::string_view product_id,
                                 const catalog::Release& release, const catalog::Asset& asset,
                                 PackageKind kind, const store::Record& record) {
  auto history = read_rollback_history(dirs, product_id);
  if (!history) return std::unexpected(history.error());
  if (history->current && !same_digest(history->current->asset.sha256, asset.sha256))
    history->previous = std::move(history->current);
  history->current = store::SavedArtifact{.release = release, .asset = asset, .kind = kind, .record = record};
  if (auto written = write_rollback_history(dirs, product_id, *history); !written) return written;
  // Pruning waits for the write to succeed: done sooner, a failed write would leave a history on
  // the disk that names a deleted installer. If the folder can't be had, strays stay and the
  // recording still counts.
  if (const auto folder = product_rollback_dir(dirs, product_id))
    prune_kept_installers(*folder, named_installers(*history));
  return {};
}

// Looks for the kept file by name and does not hash it, so a true answer can still end in a
// refusal when rollback_product verifies the digest.
bool rollback_available(std::string_view product_id, const store::UserDirs& dirs) {
  const auto history = read_rollback_history(dirs, product_id);
  if (!history || !history->previous) return false;
  const auto kept = saved_artifact_path(dirs, product_id, history->previous->asset);
  if (!kept) return false;
  std::error_code error;
  const fs::file_status status = fs::status(*kept, error);
  return !error && fs::is_regular_file(status);
}

// Takes one listing of the rollback folders, against which may_have then tests each product. It is
// a snapshot: a folder made later is not in it, so the object suits a single pass.
RollbackFolders::RollbackFolders(const store::UserDirs& dirs) : dirs_(dirs) {
  std::error_code error;
  std::vector<std::string> names;
  for (fs::directory_iterator at(dirs.data / "rollback", error), end; !error && at != end;
       at.increment(error))
    names.push_back(at->path().filename().string());
  // With no rollback folder at all the list is known and empty, and may_have answers no. After
  // another error names_ stays unset, and may_have answers yes so that the disk is asked.
  if (error && error != std::errc::no_such_file_or_directory) return;
  // may_have uses binary_search, which needs the names in order.
  std::ranges::sort(names);
  names_ = std::move(names);
}

bool RollbackFolders::may_have(std::string_view product_id) const {
  return !names_ || std::ranges::binary_search(*names_, product_id);
}

bool RollbackFolders::rollback_available(std::string_view product_id) const {
  return may_have(product_id) && install::rollback_available(product_id, dirs_);
}

bool RollbackFolders::history_kept(std::string_view product_id) const {
  return may_have(product_id) && rollback_history_kept(dirs_, product_id);
}

void remove_rollback_leftovers(const store::UserDirs& dirs, std::string_view product_id) {
  const auto folder = existing_rollback_dir(dirs, product_id);
  if (!folder) return;
  const auto removed = platform::remove_temporary_files(*folder);
  if (!removed) {
    // A product without a rollback folder has nothing to clear, so that error is not logged.
    if (removed.error() != std::errc::no_such_file_or_directory)
      log::warn(kLogTarget, "{}: couldn't look for unfinished writes ({})", folder->string(),
                removed.error().message());
  } else if (*removed > 0) {
    log::info(kLogTarget, "{}: {} unfinished write(s) removed", folder->string(), *removed);
  }
}

// Deletes what the launcher put there: temporary files, kept installers, the history and then the
// folder. A folder already gone counts as success, so the call can be repeated.
Outcome remove_rollback_folder(const store::UserDirs& dirs, std::string_view product_id) {
  const auto folder = existing_rollback_dir(dirs, product_id);
  if (!folder) return std::unexpected(folder.error());
  std::error_code error;
  const fs::file_status status = fs::symlink_status(*folder, error);
  if (error == std::errc::no_such_file_or_directory) return {};
  if (error) return described(error);
  if (!fs::is_directory(status)) return {};
  if (const auto unfinished = platform::remove_temporary_files(*folder); !unfinished)
    return described(unfinished.error());
  // Kept installers that no history names (an install stopped between
  // keeping and recording) go too.
  prune_kept_installers(*folder, {});
  const fs::path history = *folder / kHistoryFile;
  // A history that is missing or not a regular file is passed over. remove returns false with a
  // clear code when the file vanished in between, so a failure takes both the false and an error.
  if (fs::is_regular_file(fs::symlink_status(history, error)) && !fs::remove(history, error) && error)
    return described(error);
  fs::remove(*folder, error);  // only when empty: what the user put there stays
  return {};
}

// Gives the package kinds to look for, with the origin of an installed copy outweighing
// `preferred`, so that an update comes in the packaging the app already has.
std::vector<PackageKind> effective_package_kinds(const std::optional<backend::DetectedInstall>& installed,
                                                 const std::optional<store::Record>& record,
                                                 std::span<const PackageKind> preferred,
                                                 bool signed_channel) {
  using backend::InstallOrigin;
  const std::vector<PackageKind> unchanged(preferred.begin(), preferred.end());
  if (!signed_channel) {
    // This platform installs Windows Installer packages only.
    const bool msi_copy =
        installed &&
        (installed->source == InstallOrigin::WindowsInstaller ||
         (installed->source == InstallOrigin::Launcher && record && record->kind == PackageKind::Msi));
    if (msi_copy) return {PackageKind::Msi};
    std::vector<PackageKind> kinds;
    // Preferred Dmg, Msi, Deb gives Msi. A list without Msi gives Msi too, so the result is not
    // empty.
    for (const PackageKind kind : preferred) {
      if (kind == PackageKind::Msi) kinds.push_back(kind);
    }
    if (kinds.empty()) kinds.push_back(PackageKind::Msi);
    return kinds;
  }
  if (!installed) return unchanged;
  switch (installed->source) {
    case InstallOrigin::Launcher:
      // The launcher's own install stays with the kind its record names; without a record there is
      // nothing to narrow by.
      return record ? std::vector<PackageKind>{record->kind} : unchanged;
    case InstallOrigin::ApplicationsFolder:
      return {PackageKind::Dmg};
    case InstallOrigin::WindowsInstaller:
      return {PackageKind::Msi};
    case InstallOrigin::DebianPackage:
      return {PackageKind::Deb};
    case InstallOrigin::RpmPackage:
      return {PackageKind::Rpm};
    case InstallOrigin::ArchPackage:
      return unchanged;
    case InstallOrigin::Flatpak:
      return {PackageKind::Flatpak};
    case InstallOrigin::AppImage:
      return {PackageKind::AppImage};
    case InstallOrigin::SystemBinary:
      return {PackageKind::TarGz};
  }
  // The switch has no default, so an origin without a case of its own ends up here with the
  // preferred kinds.
  return unchanged;
}

// The same choice, with the current brand's runtime_catalog flag standing for the signed channel.
std::vector<PackageKind> effective_package_kinds(const std::optional<backend::DetectedInstall>& installed,
                                                 const std::optional<store::Record>& record,
                                                 std::span<const PackageKind> preferred) {
  return effective_package_kinds(installed, record, preferred, catalog::current_brand().runtime_catalog);
}

}  // namespace vakro::install
