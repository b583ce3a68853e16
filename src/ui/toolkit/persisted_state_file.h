#pragma once
// The window host's persisted-state file ("window-state.txt") as the window
// host and the tray-only loop both keep it. It is read through the
// platform's bounded, non-blocking read that refuses a link; a file that
// cannot be read (a FIFO, one over the size cap) or parsed keeps its bytes
// under "window-state.txt.rejected" (a second name for the same file, so
// nothing is read or copied) with one warning before anything replaces it.
// It is written only when its text differs from what was last read or
// written, so an unchanged state costs no write and no flush. Main thread.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/persisted_state.h"

namespace vakro::ui {

class PersistedStateFile {
 public:
  // Reads `file`; a missing one starts empty without a word. Warnings go
  // to `log_target`.
  [[nodiscard]] static PersistedStateFile open(std::filesystem::path file, std::string_view log_target);

  [[nodiscard]] settings::PersistedState& state() { return state_; }
  [[nodiscard]] const std::filesystem::path& path() const { return file_; }

  // Replaces the file when the state's text changed since it was last read
  // or written; the error text when that failed (tried again next time).
  [[nodiscard]] std::expected<void, std::string> save();

  // Whether save() would write: the state's text differs from the file's.
  [[nodiscard]] bool unsaved() const;

 private:
  PersistedStateFile(std::filesystem::path file, settings::PersistedState state,
                     std::optional<std::string> stored)
      : file_(std::move(file)), state_(std::move(state)), stored_(std::move(stored)) {}

  std::filesystem::path file_;
  settings::PersistedState state_;
  std::optional<std::string> stored_;  // the text the file holds; none: unknown
};

}  // namespace vakro::ui
