/*
 * Loads the state through a bounded read and writes it back only when its formatted text has
 * changed. A file that is missing, unreadable or unparsable yields an empty state with no stored
 * text. Unless the file is missing or a link, its bytes get a second name first, since a later
 * save may replace it.
 */
#include "ui/toolkit/persisted_state_file.h"

#include <system_error>
#include <utility>

#include "base/log.h"
#include "platform/bounded_read.h"
#include "platform/text_file.h"
#include "settings/settings.h"

namespace vakro::ui {
namespace {

namespace fs = std::filesystem;

// The next save replaces the file; what it held stays under a second name.
void keep_rejected(const fs::path& file, std::string_view reason, std::string_view log_target) {
  const fs::path copy = settings::rejected_settings_path(file);
  if (auto kept = platform::keep_second_name(file, copy); !kept) {
    log::warn(log_target, "{}: {}; the file could not be kept: {}", file.string(), reason, kept.error());
    return;
  }
  log::warn(log_target, "{}: {}; the file is kept as {}", file.string(), reason, copy.string());
}

}  // namespace

PersistedStateFile PersistedStateFile::open(fs::path file, std::string_view log_target) {
  auto bytes = platform::read_bounded(file, {.max_bytes = platform::kMaxStateFileBytes, .refuse_link = true});
  if (!bytes) {
    const std::error_code error = bytes.error();
    if (error == std::errc::no_such_file_or_directory)
      return PersistedStateFile(std::move(file), {}, std::nullopt);
    if (error == std::errc::too_many_symbolic_link_levels) {
      // Never followed, and never replaced: the save refuses it too.
      log::warn(log_target, "{}: a link, not read", file.string());
    } else if (error == std::errc::file_too_large) {
      keep_rejected(file, fmt::format("more than {} bytes, not read", platform::kMaxStateFileBytes),
                    log_target);
    } else {
      keep_rejected(file, fmt::format("unreadable ({})", error.message()), log_target);
    }
    return PersistedStateFile(std::move(file), {}, std::nullopt);
  }
  auto parsed = settings::PersistedState::parse(*bytes);
  if (!parsed) {
    keep_rejected(file, parsed.error().to_string(), log_target);
    return PersistedStateFile(std::move(file), {}, std::nullopt);
  }
  // The baseline is the parsed state formatted again, not the bytes read, so a file that merely
  // spells the same state differently does not count as unsaved.
  std::string stored = parsed->format();
  return PersistedStateFile(std::move(file), std::move(*parsed), std::move(stored));
}

std::expected<void, std::string> PersistedStateFile::save() {
  std::string text = state_.format();
  // An empty stored_ equals no text, so after a failed or missing read even an empty state is
  // written.
  if (stored_ == text) return {};
  // On failure stored_ keeps its old value, so unsaved() stays true.
  if (auto written = platform::write_file_atomically(file_, text); !written) return written;
  stored_ = std::move(text);
  return {};
}

bool PersistedStateFile::unsaved() const {
  return stored_ != state_.format();
}

}  // namespace vakro::ui
