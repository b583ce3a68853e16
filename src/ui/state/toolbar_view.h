#pragma once
// The toolbar's actions and the summary of the last check under them, as
// plain values: what the buttons say, whether they act, and what the
// summary's button does. Pure; main thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/state/launcher_app.h"
#include "ui/state/update_review_record.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// What the summary's button does; its text is only for showing.
enum class SummaryAction : std::uint8_t { None, Retry, UpdateAll };

struct SummaryView {
  std::string message;
  SummaryAction action = SummaryAction::None;
  std::string button;  // empty with SummaryAction::None

  bool operator==(const SummaryView&) const = default;
};

struct ToolbarView {
  bool checking = false;  // "Check for updates" is disabled, the spinner shows
  std::size_t update_count = 0;
  std::string update_all_label;  // "Update all ({count})"
  bool update_all_enabled = false;
  std::optional<SummaryView> summary;  // none before a finished check and while one runs

  bool operator==(const ToolbarView&) const = default;
};

[[nodiscard]] ToolbarView toolbar_view(const ViewContext& world, const LauncherApp& app);

// The review an "Update all" button opens: every updatable app, and the launcher.
[[nodiscard]] UpdateReviewRecord update_all_review(const ViewContext& world, const LauncherApp& app);

// The user's check from the toolbar: marked as running at once.
void start_check(LauncherApp& app);

// What a click in the toolbar asks for; the painter returns it and the
// frame carries it out after the pass's views.
enum class ToolbarClick : std::uint8_t { Check, UpdateAll, Settings };

// Starts the check, opens the review of every updatable app, or opens the settings.
void apply_toolbar_click(const ViewContext& world, LauncherApp& app, FrameContext& context,
                         ToolbarClick click);

}  // namespace vakro::ui::state
