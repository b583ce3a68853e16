#pragma once
// Restores an app's previous verified revision from the installer kept in
// its rollback folder and swaps the two revisions of its history, so a
// second rollback returns to where the first began. Runs on the rollback
// job's thread under the operation lock; failures are one English text.
#include <expected>
#include <string>
#include <string_view>

#include "backend/backend_shared.h"
#include "catalog/brand.h"
#include "install/install_entry.h"
#include "store/stored_records.h"
#include "store/user_dirs.h"

namespace vakro::install {

[[nodiscard]] std::expected<store::Record, std::string> rollback_product(const catalog::KnownProduct& product,
                                                                         const store::UserDirs& dirs,
                                                                         const backend::JobControl& control,
                                                                         const ProgressSink& progress,
                                                                         const InstallerSetup& setup);

// Removes the current package and installs the previous one; when that
// install fails, the current one is installed again, whatever the user asked.
[[nodiscard]] std::expected<store::Record, std::string> restore_previous_msi(
    const catalog::KnownProduct& product, const store::SavedArtifact& previous,
    const store::SavedArtifact& current, const store::UserDirs& dirs, const backend::JobControl& control,
    const ProgressSink& progress, const InstallerSetup& setup);

}  // namespace vakro::install
