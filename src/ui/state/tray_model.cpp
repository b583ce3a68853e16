/*
 * Turns the app rows into tray entries and a badge count, and carries out the tray's actions on
 * apps. Opening and updating send requests to the backend, while a removal only sets the dialog
 * for the window to confirm. The actions on one app take just its id and look at the rows again,
 * since the menu clicked may show an earlier state.
 */
#include "ui/state/tray_model.h"

#include <algorithm>
#include <utility>

#include "base/log.h"
#include "catalog/va_version.h"
#include "text/translate.h"
#include "ui/state/poll.h"
#include "ui/state/status_texts.h"

namespace vakro::ui::state {
namespace {

bool contains(const std::vector<std::string>& ids, std::string_view id) {
  return std::ranges::find(ids, id) != ids.end();
}

// Needs row.installed to be set; tray_entries skips the rows without it before calling. An install
// whose version is unknown reads "Installed".
std::string version_shown(const ViewContext& world, const AppRow& row) {
  const auto& installed = row.installed->version;
  if (!installed) return std::string(text::tr("Installed"));
  // At exactly the release on offer the release's own label reads better.
  if (const catalog::Release* release = row.release(); release != nullptr && release->version == installed) {
    // A missing or empty label falls through to the installed version's own text, so the menu does
    // not show a blank.
    if (auto label = available_version_label(world, row); label && !label->empty()) return std::move(*label);
  }
  return catalog::display_build_version(installed->to_string());
}

}  // namespace

std::vector<TrayEntry> tray_entries(const ViewContext& world, const LauncherApp& app) {
  // Worked out once for all rows, ahead of the loop.
  const std::vector<std::string> updatable = updatable_app_ids(world, app);
  const std::string& launcher_id = world.record().launcher.id;
  std::vector<TrayEntry> entries;
  for (const AppRow& row : app.apps) {
    if (row.id() == launcher_id || !row.installed) continue;
    TrayEntry entry{
        .id = row.id(),
        .name = row.product->display_name,
        .version = version_shown(world, row),
        .update = std::nullopt,
        .busy = stage_of(row.job_phase) != JobStage::Idle,
    };
    if (contains(updatable, row.id()) && row.release() != nullptr)
      entry.update = available_version_label(world, row);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::uint64_t tray_badge_count(const ViewContext& world, const LauncherApp& app) {
  return update_count(world, app);
}

void tray_open_app(const ViewContext& world, LauncherApp& app, std::string_view id) {
  const AppRow* row = app.find_row(id);
  if (row == nullptr || !row->installed) return;
  log::info(kTrayLogTarget, "tray: open {}", id);
  send_request(world, app, backend::requests::Open{std::string(id)});
}

void tray_update_app(const ViewContext& world, LauncherApp& app, std::string_view id) {
  // An id that is no longer updatable is dropped here without a request or a log line.
  if (!contains(updatable_app_ids(world, app), id)) return;
  log::info(kTrayLogTarget, "tray: update {}", id);
  send_request(world, app, backend::requests::Install{std::string(id)});
}

void tray_remove_app(LauncherApp& app, std::string_view id) {
  const AppRow* row = app.find_row(id);
  // A row with a job under way is left alone, so no confirmation opens over a running operation.
  if (row == nullptr || !row->installed || stage_of(row->job_phase) != JobStage::Idle) return;
  log::info(kTrayLogTarget, "tray: remove {} asked; confirmation shown in the window", id);
  app.open_dialog = dialogs::Uninstall{std::string(id)};
}

void tray_update_all(const ViewContext& world, LauncherApp& app) {
  // The same count as the badge, so a launcher update alone is enough to send the request; zero is
  // logged and sends nothing.
  const std::uint64_t count = tray_badge_count(world, app);
  log::info(kTrayLogTarget, "tray: update all ({} updates)", count);
  if (count > 0) send_request(world, app, backend::requests::UpdateAll{});
}

}  // namespace vakro::ui::state
