#pragma once
// Staging the launcher's own update: the verified installer must outlive
// the running launcher, which the update script replaces. A verified copy
// is kept in the launcher's rollback folder and "pending-self.json" beside
// it says which release it is and where the launcher is installed, so the
// next start can tell that an update was staged. The script's values are
// quoted with ps_quote and ps_quote_path (install/ps_quote.h).
//
// Staging runs on the self-update job's thread under the operation lock;
// the reader on the window's thread. Failures are English texts.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/json_writer.h"
#include "catalog/release.h"
#include "model/package_kind.h"
#include "platform/clock.h"
#include "store/stored_records.h"
#include "store/user_dirs.h"

namespace vakro::install {

inline constexpr std::string_view kPendingSelfUpdateFile = "pending-self.json";

// Keeps the verified installer (keep_verified_installer) and writes
// "pending-self.json" in the same rollback folder through a temporary file:
// the release, the asset, kind Msi and a record of the installation path.
// The kept installer's path; a pending file that is a folder or a link:
// "Unsafe pending update metadata", and nothing is written.
[[nodiscard]] std::expected<std::filesystem::path, std::string> stage_pending_self_update(
    std::string_view launcher_id, const catalog::Release& release, const catalog::Asset& asset,
    const std::filesystem::path& downloaded, const std::filesystem::path& installation,
    const store::UserDirs& dirs, const platform::Clock& clock = platform::system_clock());

// The key "kind" and the kind's name as a string.
void write_install_kind_field(json::Writer& writer, model::PackageKind kind);

// One SavedArtifact; only space, tab, line feed and carriage return may
// follow it ("trailing characters" at its line and column otherwise).
[[nodiscard]] json::Result<store::SavedArtifact> parse_pending_self_update(std::string_view bytes);

}  // namespace vakro::install
