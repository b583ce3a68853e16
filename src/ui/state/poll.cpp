/*
 * Runs one pass of the launcher's exchange with its backend. A pass sets the language, sends the
 * settings that changed, asks for the checks and profile refreshes that are due, then applies the
 * waiting events. If an event changed something, new updates are announced and, when the user
 * allows it, queued. What was already sent, announced or queued is remembered in the app, its
 * settings and the frame context, so that later passes do not repeat it.
 */
#include "ui/state/poll.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/saturating.h"
#include "base/unicode.h"
#include "catalog/code_host_release.h"
#include "settings/repository_list.h"
#include "text/format.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/state/add_repository.h"
#include "ui/state/apply_event.h"
#include "ui/state/status_texts.h"

namespace vakro::ui::state {
namespace {

using settings::AutoCheck;
namespace requests = backend::requests;

// The integer intervals are seconds, compared with differences of the host's unix time.
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kProfileInterval = 300;
constexpr std::int64_t kProfileOnFocus = 30;
constexpr std::int64_t kFeedCheckInterval = 300;
constexpr double kPollAtLeastEvery = 60.0;

// The offered release's label as the notices, the log and the queue use it; none without one.
std::optional<std::string> offered_label(const ViewContext& world, const AppRow& row) {
  auto label = available_version_label(world, row);
  // An empty label counts as no offer, so callers need only test for presence before they announce
  // or queue.
  if (label && label->empty()) return std::nullopt;
  return label;
}

void send_repositories_when_changed(const ViewContext& world, LauncherApp& app, FrameContext& context) {
  std::vector<model::RepositoryConfig>& repositories = app.settings.vakro.repositories;
  // Runs on the stored list before the comparison, so what it changes is part of both the snapshot
  // and the request.
  settings::ensure_core_repository(repositories);
  std::vector<SentRepository> current = sent_repositories(repositories);
  const auto* sent = last_sent_repositories(context);
  // No snapshot exists before the first send, so the list goes out at least once.
  if (sent != nullptr && *sent == current) return;
  keep_sent_repositories(context, std::move(current));
  send_request(world, app, requests::SetRepositories{clone_repository_configs(repositories)});
}

void send_install_preferences_when_changed(LauncherApp& app) {
  backend::InstallPreferences current{app.settings.preferred_kinds, app.settings.vakro.keep_installers,
                                      app.settings.prereleases};
  if (app.sent_install_preferences == current) return;
  app.host->dispatch_request(
      requests::SetInstallPreferences{current.preferred_kinds, current.keep_installers, current.prereleases});
  // The request copied these fields, so the snapshot can take them by move.
  app.sent_install_preferences = std::move(current);
}

// Earlier schedules become the ones the settings page offers.
void migrate_schedule(settings::VaSettings& vakro) {
  const AutoCheck old = vakro.automatic_checks;
  switch (old) {
    case AutoCheck::Weekly:
      vakro.automatic_checks = AutoCheck::EveryHours;
      // A week is 7 * 24 = 168 hours, which is also the upper limit automatic_check_interval
      // accepts.
      vakro.check_hours = 168;
      vakro.check_on_start = true;
      break;
    case AutoCheck::Daily:
      vakro.automatic_checks = AutoCheck::EveryHours;
      vakro.check_hours = 24;
      vakro.check_on_start = true;
      break;
    case AutoCheck::Off:
      vakro.automatic_checks = AutoCheck::Never;
      break;
    // Schedules already in the offered form leave before the log line, so running this again
    // changes nothing.
    default:
      return;
  }
  log::info(kLogTarget, "settings: update checks {} became {}", auto_check_name(old),
            auto_check_name(vakro.automatic_checks));
}

void first_poll(const ViewContext& world, LauncherApp& app) {
  app.first_poll_done = true;
  // On the signed channel check_when_due counts from this time until a newer check is recorded.
  app.started_at = app.host->unix_now();
  if (!world.signed_channel()) {
    app.host->dispatch_request(requests::CheckUpdates{false});
    return;
  }
  app.host->dispatch_request(requests::SetAutoUpdateSwitch{true});
  // Must precede the log line below and check_when_due, which both read the schedule.
  migrate_schedule(app.settings.vakro);
  log::info(kLogTarget, "startup update check sent (schedule {})",
            auto_check_name(app.settings.vakro.automatic_checks));
  send_request(world, app, requests::CheckUpdates{false});
}

void refresh_profile_when_due(LauncherApp& app, FrameContext& context, std::int64_t now) {
  // When the toolkit cannot tell, the window counts as focused.
  const bool focused = context.viewport_focused().value_or(true);
  std::int64_t wait = kProfileInterval;
  // Gaining focus shortens the wait for this pass only. With the last refresh 100 seconds ago,
  // regaining focus refreshes at once (100 >= 30), while a window that stays focused waits until
  // 300.
  if (focused && !app.was_focused) {
    app.was_focused = true;
    wait = kProfileOnFocus;
  } else {
    app.was_focused = focused;
  }
  if (now - app.last_profile_refresh < wait) return;
  app.last_profile_refresh = now;
  app.host->dispatch_request(requests::RefreshProfile{});
}

void check_when_due(const ViewContext& world, LauncherApp& app, std::int64_t now) {
  std::optional<std::int64_t> interval;
  std::optional<std::int64_t> base;
  if (world.signed_channel()) {
    interval = automatic_check_interval(app.settings.vakro);
    const std::optional<std::int64_t>& last = app.settings.last_check;
    // A check stored by an earlier run gives way to the start time. With an interval of 3600, a
    // start at 1000 and a stored check at 500, the next is due at 4600; a check recorded at 1200
    // moves that to 4800.
    base = last && (!app.started_at || *last > *app.started_at) ? last : app.started_at;
  } else {
    if (app.settings.check_every != settings::CheckEvery::Never) interval = kFeedCheckInterval;
    base = app.settings.last_check;
  }
  // A running check holds back another one. With an interval but no base time, a check is due at
  // once.
  if (!interval || app.check_running) return;
  // The stored last check may hold any time at all.
  if (!base || saturating_sub(now, *base) >= *interval)
    app.host->dispatch_request(requests::CheckUpdates{false});
}

// An app whose offered label has not been announced; the label ends up in `notified`, which makes
// it count as announced.
struct Candidate {
  std::string id;
  std::string name;
  std::string label;
};

void notify_new_updates(const ViewContext& world, LauncherApp& app, ShellHooks& shell) {
  std::vector<Candidate> candidates;
  for (const AppRow& row : app.apps) {
    // Hidden apps are skipped without being recorded, so an offer can still be announced once the
    // app is shown again.
    if (app.settings.hidden.contains(row.id())) continue;
    if (update_target_of(world, row, app.can_install) != UpdateState::UpdateAvailable ||
        row.release() == nullptr)
      continue;
    auto label = offered_label(world, row);
    if (!label) continue;
    // The label is compared, not just the id: after "1.2" was announced, an offer of "1.3" passes
    // and "1.2" does not.
    const auto notified = app.settings.notified.find(row.id());
    if (notified != app.settings.notified.end() && notified->second == *label) continue;
    candidates.push_back({row.id(), row.product->display_name, std::move(*label)});
  }
  if (candidates.empty()) return;

  if (app.settings.notify) {
    // A pass shows at most one notification: a single app is named in the title, several are
    // counted there and listed in the body.
    if (candidates.size() == 1) {
      const Candidate& only = candidates.front();
      shell.show_notification(text::fill_placeholders(text::tr("{name} {v} is available"),
                                                      {{"name", only.name}, {"v", only.label}}),
                              text::tr("Open Vakro Launcher to update."));
    } else {
      std::string body;
      for (const Candidate& candidate : candidates) {
        if (!body.empty()) body += ", ";
        body += candidate.name + " " + candidate.label;
      }
      const std::string count = std::to_string(candidates.size());
      shell.show_notification(
          text::fill_placeholders(text::tr("{count} updates are available"), {{"count", count}}), body);
    }
  }
  // Also with notices off, so turning them on later does not announce old offers.
  for (Candidate& candidate : candidates) app.settings.notified[candidate.id] = std::move(candidate.label);
}

}  // namespace

std::string_view auto_check_name(settings::AutoCheck schedule) {
  // Indexed by the enumerator's value, so the names must stay in the enum's order.
  static constexpr std::array<std::string_view, 6> kNames{"Never", "OnStart", "EveryHours",
                                                          "Off",   "Daily",   "Weekly"};
  const auto index = static_cast<std::size_t>(schedule);
  return index < kNames.size() ? kNames[index] : "Unknown";
}

std::optional<std::int64_t> automatic_check_interval(const settings::VaSettings& settings) {
  switch (settings.automatic_checks) {
    case AutoCheck::EveryHours:
      // Stored hours outside the range are pulled in: 0 gives 3600 seconds, and 500 gives 168
      // hours.
      return std::clamp<std::int64_t>(settings.check_hours, 1, 168) * kHour;
    case AutoCheck::Daily:
      return 24 * kHour;
    case AutoCheck::Weekly:
      return 168 * kHour;
    case AutoCheck::Never:
    case AutoCheck::OnStart:
    case AutoCheck::Off:
      return std::nullopt;
  }
  return std::nullopt;
}

void send_request(const ViewContext& world, LauncherApp& app, backend::Request request) {
  // The pointer leads into `request`, so it is used up before the request is moved to the host
  // below.
  if (const auto* install = std::get_if<requests::Install>(&request)) {
    const AppRow* row = app.find_row(install->product_id);
    // The card already says "Build blocked".
    if (row != nullptr && is_blocked(*row)) return;
    std::optional<std::string> installed;
    std::optional<std::string> channel;
    if (row != nullptr) {
      installed = installed_version_label(*row);
      channel = offered_label(world, *row);
    }
    log::info(kLogTarget, "ui: install {} asked (installed {}, channel {})", install->product_id,
              installed.value_or("none"), channel.value_or("none"));
  }
  app.host->dispatch_request(std::move(request));
}

void check_now(LauncherApp& app) {
  // Forgetting the queued labels lets queue_auto_updates ask again for a version it had already
  // queued.
  app.auto_update_queued.clear();
  app.host->dispatch_request(requests::CheckUpdates{true});
  app.host->dispatch_request(requests::RefreshProfile{});
  // Restarts the periodic wait, so the refresh just sent is not soon followed by another.
  app.last_profile_refresh = app.host->unix_now();
}

void queue_auto_updates(const ViewContext& world, LauncherApp& app) {
  if (!app.can_install || !app.settings.auto_update) return;
  // On the signed-channel road the backend queues the apps' updates itself.
  if (!world.signed_channel()) {
    std::vector<std::pair<std::string, std::string>> due;
    for (const AppRow& row : app.apps) {
      // A row that is busy, blocked or holds a kept download is passed over without being
      // recorded, so a later pass can queue it when that ends.
      if (app.settings.hidden.contains(row.id()) ||
          update_target_of(world, row, app.can_install) != UpdateState::UpdateAvailable ||
          stage_of(row.job_phase) != JobStage::Idle || row.download_kept || row.release() == nullptr ||
          is_blocked(row))
        continue;
      auto label = offered_label(world, row);
      if (!label) continue;
      const auto queued = app.auto_update_queued.find(row.id());
      // The same label is not queued twice, even if its install did not succeed, until check_now
      // clears the map.
      if (queued != app.auto_update_queued.end() && queued->second == *label) continue;
      due.emplace_back(row.id(), std::move(*label));
    }
    for (auto& [id, label] : due) {
      log::info(kLogTarget, "auto-update: queuing update for {} to {}", id, label);
      // The id is still needed as the key here; it is moved only into the request that follows.
      app.auto_update_queued[id] = std::move(label);
      send_request(world, app, requests::Install{std::move(id)});
    }
  }

  // From here on both channels are served. The label below dereferences `launcher_update` and
  // relies on this test.
  if (!launcher_ready(app)) return;
  const catalog::KnownProduct& launcher = world.record().launcher;
  const std::string label = world.signed_channel() ? text::short_version_label(launcher, *app.launcher_update)
                                                   : catalog::version_text(*app.launcher_update);
  // The launcher shares the map with the apps, under its own product id.
  const auto queued = app.auto_update_queued.find(launcher.id);
  if (queued != app.auto_update_queued.end() && queued->second == label) return;
  log::info(kLogTarget, "auto-update: queuing launcher self-update to {}", label);
  app.auto_update_queued[launcher.id] = label;
  send_request(world, app, requests::SelfUpdate{});
}

void send_add_repository(const ViewContext& world, LauncherApp& app, FrameContext& context,
                         std::string_view url, std::string_view public_key) {
  AddRepositoryState* page = add_repository_page(context);
  if (page == nullptr) {
    keep_add_repository_page(context, AddRepositoryState{});
    // Fetched again because the state passed in was a temporary; the pointer must lead to the kept
    // page.
    page = add_repository_page(context);
  }
  send_add_repository(world, app, *page, url, public_key);
}

void poll_backend(LauncherApp& app, FrameContext& context, ShellHooks& shell) {
  // The window's language, so the tray menu and the notices speak it too.
  text::set_language(shown_language(app.settings, [&context](const text::Language& language) {
    return context.script_font_found(language);
  }));
  ViewContext world = view_context({context.input_time(), app.host->unix_now()});
  if (world.signed_channel()) send_repositories_when_changed(world, app, context);
  send_install_preferences_when_changed(app);
  // Comes after the settings requests, so the first check is dispatched behind the repositories
  // and install preferences.
  if (!app.first_poll_done) first_poll(world, app);

  const std::int64_t now = app.host->unix_now();
  // Zero means no refresh time yet; starting from now makes the first periodic refresh wait its
  // interval instead of firing at once.
  if (app.last_profile_refresh == 0) app.last_profile_refresh = now;
  refresh_profile_when_due(app, context, now);
  check_when_due(world, app, now);

  bool changed = false;
  // The call stands left of `||` so that each event is applied; the other way round, the first
  // change would skip the rest.
  for (backend::BackendEvent& event : app.host->take_events())
    changed = apply_backend_event(world, app, context, std::move(event)) || changed;

  if (changed) {
    // Announcing and queuing depend on what the events changed, so they follow the loop and are
    // left out of quiet passes.
    notify_new_updates(world, app, shell);
    if (app.settings.auto_update) queue_auto_updates(world, app);
  }
  if (app.quit_requested) {
    // Cleared first, so one request to quit is passed on once.
    app.quit_requested = false;
    shell.request_quit();
  }
  // Keeps passes coming while no input arrives; without it a due check could wait for the next
  // repaint.
  context.request_repaint_after(kPollAtLeastEvery);
}

}  // namespace vakro::ui::state
