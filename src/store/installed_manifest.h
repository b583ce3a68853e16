#pragma once
// The installed-apps store, "installed.json" in the data folder: one install
// record per product id, read whole and saved whole. The app jobs read,
// change and save it under the cross-process operation lock; other readers
// see the old file or the new one. Any thread.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "store/stored_records.h"

namespace vakro::store {

// Far more than any real store holds; a larger file is never read.
inline constexpr std::size_t kMaxManifestBytes = 16 * 1024 * 1024;

// Never fails: a missing or unreadable file is an empty store; a FIFO or a
// device there is logged as a warning and never waited on. A file
// that does not read as a Manifest, or holds more than kMaxManifestBytes, is
// an empty store too, but its bytes are first kept beside it as
// "installed.json.rejected-<Unix seconds>" (one copy: earlier ones are
// removed) and a warning is logged, since the next save replaces it.
[[nodiscard]] Manifest load_installed_manifest(const std::filesystem::path& path,
                                               const platform::Clock& clock = platform::system_clock());

// Writes the whole store in the pretty style through write_file_atomic. A
// path that is not UTF-8 fails the save with kInvalidPathText and the old
// file stays as it was.
[[nodiscard]] std::expected<void, std::string> save_installed_manifest(const Manifest& apps,
                                                                       const std::filesystem::path& path);

}  // namespace vakro::store
