#pragma once
// What the settings' repositories list shows and how its edits apply. Pure.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/repository_config.h"

namespace vakro::ui::state {

// "YYYY-MM-DD HH:MM UTC" for any Unix second, counting back from 1970 for
// negative ones; a year past 9999 is written in full, one before year 0
// with a minus sign.
[[nodiscard]] std::string utc_minute_text(std::int64_t unix_seconds);

// The status in the interface's language: Arabic for an Arabic code,
// English for every other (these labels have no catalogue entries).
[[nodiscard]] std::string_view repository_status_label(model::RepositoryStatus status,
                                                       std::string_view language_code);
[[nodiscard]] std::string_view repository_name(const model::RepositoryConfig& repository,
                                               std::string_view language_code);
// When it was last refreshed (or that it never was), a middle dot and its status.
[[nodiscard]] std::string repository_refresh_line(const model::RepositoryConfig& repository,
                                                  std::string_view language_code);
// The same text for every count.
[[nodiscard]] std::string repository_app_count(std::uint64_t count);

// Which of a group's controls take input.
struct RepositoryControls {
  bool toggle = false;
  bool up = false;
  bool down = false;
  bool remove = false;
  bool operator==(const RepositoryControls&) const = default;
};
// The core entry moves nowhere and stays; the entry after it cannot pass it.
[[nodiscard]] RepositoryControls repository_controls(const model::RepositoryConfig& repository,
                                                     std::size_t index, std::size_t length);

// The edits of one frame: a removal first, then a move, each by index.
struct RepositoryEdits {
  std::optional<std::pair<std::size_t, std::size_t>> move;
  std::optional<std::size_t> removal;
};

// An index outside the list is ignored, and nothing moves into or out of
// the first place, which the core entry holds.
void apply_repository_edits(std::vector<model::RepositoryConfig>& list, const RepositoryEdits& edits);

// `text` with a line break inserted inside every word (a run without spaces)
// wider than `width` as `measure` reports it, after a '/', '.', '-', '?',
// '&', '=' or '_' when the row holds one, else before the code point that
// overflows. Each row keeps at least one code point; a text of short words
// comes back unchanged.
[[nodiscard]] std::string break_long_words(std::string_view text, float width,
                                           const std::function<float(std::string_view)>& measure);

}  // namespace vakro::ui::state
