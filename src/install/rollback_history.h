#pragma once
// Each app the launcher installs from a verified installer keeps a rollback
// folder, data/"rollback"/<product id>: a copy of the installer of the
// revision installed now and of the one before it, each named by its
// SHA-256 ("<digest>.<extension>"), and "history.json" saying which is
// which. The launcher's own update keeps its installer by the same rules.
//
// Everything runs on the calling thread (a job worker or the update check)
// and fails with one English text; the writers run under the operation lock
// of the product jobs. history.json is replaced by one move of a complete
// file, so a reader without that lock sees the old or the new one.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/messages.h"
#include "catalog/release.h"
#include "install/staged_file.h"
#include "model/package_kind.h"
#include "platform/file_handle.h"
#include "platform/file_steps.h"
#include "store/stored_records.h"
#include "store/user_dirs.h"

namespace vakro::install {

using Outcome = std::expected<void, std::string>;

// history.json of exactly this size is still read.
inline constexpr std::size_t kMaxHistoryBytes = 1'048'576;

// The product's rollback folder, created with its missing parents (links
// refused). "Unsafe product identifier" before any path is formed.
[[nodiscard]] std::expected<std::filesystem::path, std::string> product_rollback_dir(
    const store::UserDirs& dirs, std::string_view product_id);

// Missing: an empty history, and no folder is made. A folder, a link,
// something that is no file or more than 1 MiB: "Unsafe rollback metadata";
// unparsable: "Could not read rollback metadata (<parser's message>)".
[[nodiscard]] std::expected<store::ProductHistory, std::string> read_rollback_history(
    const store::UserDirs& dirs, std::string_view product_id);
[[nodiscard]] Outcome write_rollback_history(const store::UserDirs& dirs, std::string_view product_id,
                                             const store::ProductHistory& history);

// Whether the product's rollback folder holds a history.json: an install
// writes one before its installer runs, and only the app's removal deletes
// it, so the launcher has taken the app into its care. Makes no folder.
[[nodiscard]] bool rollback_history_kept(const store::UserDirs& dirs, std::string_view product_id);

// "<digest in lower case>.<extension>": "tar.gz" for a name ending in
// ".tar.gz" in any case, else the text after the name's last dot, 1 to 12
// ASCII letters or digits, case kept. "Missing valid SHA-256",
// "Unsupported artifact filename".
[[nodiscard]] std::expected<std::string, std::string> kept_installer_name(const catalog::Asset& asset);
[[nodiscard]] std::expected<std::filesystem::path, std::string> saved_artifact_path(
    const store::UserDirs& dirs, std::string_view product_id, const catalog::Asset& asset);

// The file, not followed if it is a link, must be an ordinary file of the
// asset's size and SHA-256 (either case), read in 64 KiB pieces.
[[nodiscard]] Outcome verify_saved_artifact(const catalog::Asset& asset, const std::filesystem::path& file);

// An installer verified as the asset (verify_saved_artifact) and held open,
// so that the steps before its run can tell whether its path still names
// what was verified. One thread.
class VerifiedArtifact {
 public:
  VerifiedArtifact(VerifiedArtifact&&) noexcept = default;
  VerifiedArtifact& operator=(VerifiedArtifact&&) noexcept = default;

  // Success while the path names the file verified and nothing wrote to it
  // since, without reading it again. Otherwise what the path names now is
  // verified anew (the texts of verify_saved_artifact) and, when it passes,
  // held instead.
  [[nodiscard]] Outcome still_verified();
  // What the path names now, read and verified anew, and held instead.
  [[nodiscard]] Outcome verify_again();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  friend std::expected<VerifiedArtifact, std::string> open_verified_artifact(const catalog::Asset&,
                                                                             const std::filesystem::path&);
  VerifiedArtifact(catalog::Asset asset, std::filesystem::path path, platform::FileHandle file,
                   platform::FileIdentity identity)
      : asset_(std::move(asset)), path_(std::move(path)), file_(std::move(file)), identity_(identity) {}

  catalog::Asset asset_;
  std::filesystem::path path_;
  platform::FileHandle file_;  // keeps the verified file from being reused while it is held
  platform::FileIdentity identity_;
};

// verify_saved_artifact, holding the file verified.
[[nodiscard]] std::expected<VerifiedArtifact, std::string> open_verified_artifact(
    const catalog::Asset& asset, const std::filesystem::path& file);

// A verified installer on its way into the rollback folder: copied into a
// temporary file (copy_file_range) and hashed as the copy is written, in
// one read, and refused unless the copy has the asset's size and SHA-256 (the texts of
// verify_saved_artifact). `finish` waits until the copy is on the disk and
// only then gives it its kept name, so the caller can do other work while
// the disk catches up (the installer's run); a copy never finished, such as
// that of an install that failed, is deleted. When a kept copy
// is already there, it is verified instead and never replaced. One thread.
class PendingKeep {
 public:
  PendingKeep(PendingKeep&&) noexcept = default;
  PendingKeep& operator=(PendingKeep&&) = delete;

  // The kept path; "failed to persist temporary file: {}" or the system's
  // description.
  [[nodiscard]] std::expected<std::filesystem::path, std::string> finish();

 private:
  friend std::expected<PendingKeep, std::string> start_keeping_installer(const store::UserDirs&,
                                                                         std::string_view,
                                                                         const catalog::Asset&,
                                                                         const std::filesystem::path&);
  PendingKeep(std::filesystem::path kept, std::optional<StagedFile> copy)
      : kept_(std::move(kept)), copy_(std::move(copy)) {}

  std::filesystem::path kept_;
  std::optional<StagedFile> copy_;  // none: the kept copy was there already
};

[[nodiscard]] std::expected<PendingKeep, std::string> start_keeping_installer(
    const store::UserDirs& dirs, std::string_view product_id, const catalog::Asset& asset,
    const std::filesystem::path& downloaded);

// start_keeping_installer, then finish.
[[nodiscard]] std::expected<std::filesystem::path, std::string> keep_verified_installer(
    const store::UserDirs& dirs, std::string_view product_id, const catalog::Asset& asset,
    const std::filesystem::path& downloaded);

// Makes the build `current`; the old `current` becomes `previous` when its
// digest differs (ignoring case). Then every other kept installer in the
// folder is deleted; what fails there is not reported.
[[nodiscard]] Outcome record_rollback_artifact(const store::UserDirs& dirs, std::string_view product_id,
                                               const catalog::Release& release, const catalog::Asset& asset,
                                               model::PackageKind kind, const store::Record& record);

// Whether `previous` exists and its kept installer is an ordinary file
// (not verified). Never fails, and makes no folder.
[[nodiscard]] bool rollback_available(std::string_view product_id, const store::UserDirs& dirs);

// rollback_available and rollback_history_kept for a pass over many
// products: the rollback folder is listed once, and a product without a
// folder of its own in it, which has neither, is not looked at again. A
// listing that fails otherwise than by a missing folder leaves each
// product to be looked at.
class RollbackFolders {
 public:
  explicit RollbackFolders(const store::UserDirs& dirs);

  [[nodiscard]] bool rollback_available(std::string_view product_id) const;
  [[nodiscard]] bool history_kept(std::string_view product_id) const;

 private:
  [[nodiscard]] bool may_have(std::string_view product_id) const;

  const store::UserDirs& dirs_;
  std::optional<std::vector<std::string>> names_;  // sorted; none: not listed
};

// Deletes the temporary files that a killed write left in the product's
// rollback folder (platform::remove_temporary_files). Only a holder of the
// operation lock may call it: otherwise a write of another job could be
// under way. A missing folder stays missing; what fails is logged.
void remove_rollback_leftovers(const store::UserDirs& dirs, std::string_view product_id);

// After an app's removal: the rollback folder's temporary files, every file
// named like a kept installer and history.json are deleted, then the folder
// if nothing else is left in it. Links are never followed; a missing folder
// is success.
[[nodiscard]] Outcome remove_rollback_folder(const store::UserDirs& dirs, std::string_view product_id);

// The package kinds offered for a product: with the signed-channel flag,
// the kind its installed copy has, so that an update keeps it; without it,
// the kinds this platform supports.
[[nodiscard]] std::vector<model::PackageKind> effective_package_kinds(
    const std::optional<backend::DetectedInstall>& installed, const std::optional<store::Record>& record,
    std::span<const model::PackageKind> preferred, bool signed_channel);
[[nodiscard]] std::vector<model::PackageKind> effective_package_kinds(
    const std::optional<backend::DetectedInstall>& installed, const std::optional<store::Record>& record,
    std::span<const model::PackageKind> preferred);

}  // namespace vakro::install
