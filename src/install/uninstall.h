#pragma once
// Removal of one app on the user's request, and the refusal for apps the
// launcher did not install. The road: the vault app's own uninstaller, the
// kept installer of the revision the launcher recorded (then its rollback
// folder and managed registration are cleared), or the app's Windows
// Installer registrations. Runs on the uninstall job's thread under the
// operation lock; failures are one text.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "backend/backend_shared.h"
#include "backend/messages.h"
#include "catalog/brand.h"
#include "install/install_entry.h"
#include "store/stored_records.h"
#include "store/user_dirs.h"

namespace vakro::install {

[[nodiscard]] std::expected<void, std::string> uninstall_product(
    const catalog::KnownProduct& product, const backend::DetectedInstall& detected,
    const std::optional<store::Record>& record, const store::UserDirs& dirs,
    const backend::JobControl& control, const ProgressSink& progress, const InstallerSetup& setup);

[[nodiscard]] std::expected<void, std::string> remove_recorded_install(
    const catalog::KnownProduct& product, const store::Record& record, const store::UserDirs& dirs,
    const backend::JobControl& control, const ProgressSink& progress, const InstallerSetup& setup);

// A refusal for a copy that must be updated the way it was installed.
// `path_variable`: PATH as the environment gives it, for the AUR helper.
[[nodiscard]] std::optional<std::string> outside_install_message(const catalog::KnownProduct& product,
                                                                 const backend::DetectedInstall& detected,
                                                                 const InstallerSetup& setup);

// The product's catalogue entry takes its builds from the sibling catalogue.
[[nodiscard]] bool is_sibling_catalog_product(std::string_view product_id);

}  // namespace vakro::install
