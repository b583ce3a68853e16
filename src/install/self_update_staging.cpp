/*
 * Stages the launcher's own update in its rollback folder: the verified installer is kept first,
 * then a JSON record describing it is written to a temporary file, flushed and renamed into place.
 * In that order, a new pending record appears only once its installer has been kept. The two short
 * functions at the end write a package kind and parse such a record back.
 */
#include "install/self_update_staging.h"

#include <system_error>

#include <fmt/format.h>

#include "catalog/code_host_release.h"
#include "install/msi_runs.h"
#include "install/rollback_history.h"
#include "install/staged_file.h"

namespace vakro::install {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> stage_pending_self_update(
    std::string_view launcher_id, const catalog::Release& release, const catalog::Asset& asset,
    const fs::path& downloaded, const fs::path& installation, const store::UserDirs& dirs,
    const platform::Clock& clock) {
  auto kept = keep_verified_installer(dirs, launcher_id, asset, downloaded);
  if (!kept) return kept;
  const store::SavedArtifact artifact{
      .release = release,
      .asset = asset,
      .kind = model::PackageKind::Msi,
      .record = make_install_record(catalog::version_text(release), model::PackageKind::Msi, installation, {},
                                    clock)};
  const auto folder = product_rollback_dir(dirs, launcher_id);
  if (!folder) return std::unexpected(folder.error());
  const fs::path pending = *folder / kPendingSelfUpdateFile;
  std::error_code ignored;
  // Looks at the name itself, so a link is seen as a link. A missing file passes, and an ordinary
  // one is replaced by the rename below.
  const fs::file_status status = fs::symlink_status(pending, ignored);
  if (fs::is_directory(status) || fs::is_symlink(status))
    return std::unexpected("Unsafe pending update metadata");
  const auto again = product_rollback_dir(dirs, launcher_id);
  if (!again) return std::unexpected(again.error());
  auto staged = StagedFile::create(*again);
  if (!staged) return std::unexpected(staged.error().message());
  const auto text = store::format_saved_artifact(artifact);
  if (!text) return std::unexpected(text.error());
  if (auto error = staged->write_text(*text)) return std::unexpected(error.message());
  // Must come before the rename: otherwise a crash could leave the final name on a file whose
  // contents never reached the disk.
  if (auto error = staged->flush()) return std::unexpected(error.message());
  if (auto error = staged->replace(*again / kPendingSelfUpdateFile))
    return std::unexpected(fmt::format("failed to persist temporary file: {}", error.message()));
  return kept;
}

void write_install_kind_field(json::Writer& writer, model::PackageKind kind) {
  writer.key("kind").string(model::package_kind_name(kind));
}

json::Result<store::SavedArtifact> parse_pending_self_update(std::string_view bytes) {
  return store::parse_saved_artifact(bytes);
}

}  // namespace vakro::install
