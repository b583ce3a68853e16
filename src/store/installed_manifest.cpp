#include "store/installed_manifest.h"

#include <system_error>

#include <fmt/format.h>

#include "base/log.h"
#include "platform/bounded_read.h"
#include "store/state_file.h"

namespace vakro::store {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kManifestLogTarget = "brusvorn_launcher_native::install";

std::string rejected_prefix(const fs::path& path) {
  return path.filename().string() + ".rejected-";
}

fs::path rejected_copy_path(const fs::path& path, const platform::Clock& clock) {
  return path.parent_path() / fmt::format("{}{}", rejected_prefix(path), clock.unix_seconds());
}

void remove_earlier_copies(const fs::path& path) {
  std::error_code error;
  const std::string prefix = rejected_prefix(path);
  for (fs::directory_iterator it(path.parent_path(), error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (it->path().filename().string().starts_with(prefix)) fs::remove(it->path(), ignored);
  }
}

// The next save replaces the file, so its bytes are kept first. The copy is
// written from what was read, never by moving the file, so a store saved by
// another process meanwhile is left alone.
void keep_rejected_copy(const fs::path& path, std::string_view bytes, const json::Error& error,
                        const platform::Clock& clock) {
  remove_earlier_copies(path);
  const fs::path copy = rejected_copy_path(path, clock);
  if (auto kept = write_file_atomic(copy, bytes); !kept) {
    log::warn(kManifestLogTarget,
              "{} does not read ({}); the store starts empty and the file could not be kept: {}",
              path.string(), error.to_string(), kept.error());
    return;
  }
  log::warn(kManifestLogTarget, "{} does not read ({}); the store starts empty and the file is kept as {}",
            path.string(), error.to_string(), copy.string());
}

// A file too large to read is kept by a second name for the same bytes, so
// nothing is read or copied and the next save cannot lose it.
void keep_oversized_file(const fs::path& path, const platform::Clock& clock) {
  remove_earlier_copies(path);
  const fs::path copy = rejected_copy_path(path, clock);
  std::error_code error;
  fs::create_hard_link(path, copy, error);
  if (error) {
    log::warn(kManifestLogTarget,
              "{} is unreadable (more than {} bytes); the store starts empty and the file could not be "
              "kept: {}",
              path.string(), kMaxManifestBytes, error.message());
    return;
  }
  log::warn(kManifestLogTarget,
            "{} is unreadable (more than {} bytes); the store starts empty and the file is kept as {}",
            path.string(), kMaxManifestBytes, copy.string());
}

}  // namespace

Manifest load_installed_manifest(const fs::path& path, const platform::Clock& clock) {
  auto bytes = platform::read_bounded(path, {.max_bytes = kMaxManifestBytes});
  if (!bytes) {
    if (bytes.error() == std::errc::file_too_large) {
      keep_oversized_file(path, clock);
    } else if (bytes.error() == platform::not_ordinary_file()) {
      log::warn(kManifestLogTarget, "{} is unreadable ({}); the store starts empty", path.string(),
                bytes.error().message());
    }
    return {};
  }
  auto apps = parse_manifest(*bytes);
  if (apps) return std::move(*apps);
  keep_rejected_copy(path, *bytes, apps.error(), clock);
  return {};
}

std::expected<void, std::string> save_installed_manifest(const Manifest& apps, const fs::path& path) {
  auto text = format_manifest(apps);
  if (!text) return std::unexpected(std::move(text.error()));
  return write_file_atomic(path, *text);
}

}  // namespace vakro::store
