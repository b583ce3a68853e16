/*
 * Builds the toolbar's values from the app rows and carries out its clicks. toolbar_view takes the
 * update count once, so that the label, the enabled flag and the summary agree. A started check
 * sets the running flag, which leaves the summary out of the views built while it stands.
 */
#include "ui/state/toolbar_view.h"

#include <variant>

#include "text/bilingual_text.h"
#include "text/format.h"
#include "text/translate.h"
#include "ui/state/poll.h"
#include "ui/state/status_texts.h"

namespace vakro::ui::state {
namespace {

// The first failed check that a blocked build does not explain.
const backend::ReleaseError* first_check_error(const LauncherApp& app) {
  for (const AppRow& row : app.apps) {
    // A row without a release state has no error to give. The pointer returned points into the
    // row, so it holds only while app.apps stays unchanged.
    if (!row.release_state) continue;
    const auto* error = std::get_if<backend::ReleaseError>(&*row.release_state);
    if (error != nullptr && !is_blocked(row)) return error;
  }
  return nullptr;
}

SummaryView summary_of(const ViewContext& world, const LauncherApp& app, std::size_t count) {
  const text::Language& language = *world.language;
  // An error goes before updates: with one failed check and 3 updates the summary offers Retry,
  // while the toolbar's own button still reads "Update all (3)".
  if (const backend::ReleaseError* error = first_check_error(app)) {
    return {text::pick_language_half(error->text, language.code), SummaryAction::Retry,
            std::string(text::tr("Retry"))};
  }
  if (count > 0) {
    return {text::tr_plural(language, count, "{n} update available", "{n} updates available"),
            SummaryAction::UpdateAll, std::string(text::tr("Update all"))};
  }
  // Without a recorded check the placeholder is filled with nothing.
  const std::string time = app.settings.last_check ? text::format_local_time(*app.settings.last_check) : "";
  return {text::fill_placeholders(text::tr("Everything is up to date · checked {time}"), {{"time", time}}),
          SummaryAction::None,
          {}};
}

}  // namespace

ToolbarView toolbar_view(const ViewContext& world, const LauncherApp& app) {
  ToolbarView view;
  view.checking = app.check_running;
  view.update_count = update_count(world, app);
  const std::string count = std::to_string(view.update_count);
  view.update_all_label = text::fill_placeholders(text::tr("Update all ({count})"), {{"count", count}});
  view.update_all_enabled = view.update_count > 0;
  if (app.checked_once && !app.check_running) view.summary = summary_of(world, app, view.update_count);
  return view;
}

UpdateReviewRecord update_all_review(const ViewContext& world, const LauncherApp& app) {
  // The list may be empty; review_valid accepts that while the launcher's own update is ready and
  // no app is updatable.
  return {updatable_app_ids(world, app), true};
}

void start_check(LauncherApp& app) {
  app.check_running = true;
  check_now(app);
}

void apply_toolbar_click(const ViewContext& world, LauncherApp& app, FrameContext& context,
                         ToolbarClick click) {
  switch (click) {
    case ToolbarClick::Check:
      start_check(app);
      break;
    case ToolbarClick::UpdateAll:
      show_update_review(context, update_all_review(world, app));
      break;
    case ToolbarClick::Settings:
      app.open_dialog = dialogs::Settings{};
      break;
  }
}

}  // namespace vakro::ui::state
