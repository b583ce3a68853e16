/*
 * Applies one backend event to the launcher's state. apply_backend_event hands the event to the
 * Applier overload for its type, which changes the app, the state kept in the frame context or,
 * for a new catalogue, the view itself. Rows are found by product id, and an event for an id
 * without a row changes no row. Job events work in sequence: progress records the phase and the
 * approval prompts, and the outcome reads that phase before clearing both. The overload's bool is
 * returned to the caller as it is.
 */
#include "ui/state/apply_event.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/log.h"
#include "channel/repository_icons.h"
#include "probe/profile.h"
#include "settings/repository_list.h"
#include "text/translate.h"

namespace vakro::ui::state {
namespace {

namespace events = backend::events;

// The display name of a product id in `brand`, or the id itself.
std::string display_name_of(const catalog::Brand& brand, std::string_view id) {
  if (brand.launcher.id == id) return brand.launcher.display_name;
  const auto it = std::ranges::find(brand.products, id, &catalog::KnownProduct::id);
  return it != brand.products.end() ? it->display_name : std::string(id);
}

// One row per product of `brand`, each taking over the fields of the first
// old row of its id.
void rebuild_rows(LauncherApp& app, const catalog::Brand& brand) {
  // Built apart from app.apps, because find_row still has to read the old rows; they are replaced
  // only once the new list is complete.
  std::vector<AppRow> rows;
  rows.reserve(brand.products.size());
  for (const catalog::KnownProduct& product : brand.products) {
    if (const AppRow* old = app.find_row(product.id)) {
      AppRow row = *old;
      // The copied row still points at the product it was made with, so it is turned to the one in
      // `brand`. Rows only borrow their product, so the record must outlive them.
      row.product = &product;
      row.pick_builds(app.build_machine());
      rows.push_back(std::move(row));
    } else {
      rows.push_back(fresh_app_row(product));
    }
  }
  app.apps = std::move(rows);
}

void remove_prompts_of(LauncherApp& app, std::string_view id) {
  std::erase_if(app.elevation_prompts,
                [id](const ElevationPrompt& prompt) { return prompt.product_id == id; });
}

// The visitor for one event. It holds references only and lives for a single apply_backend_event
// call; overloads take the event as non-const so that they can move texts and pictures out of it.
struct Applier {
  ViewContext& world;
  LauncherApp& app;
  FrameContext& context;

  bool is_launcher(std::string_view id) const { return world.record().launcher.id == id; }

  bool operator()(events::AutoUpdateConsent& event) {
    app.settings.vakro.auto_update_apps[event.product_id] = event.enabled;
    return false;
  }

  bool operator()(events::Notice& event) {
    // A count of completed updates shows nothing.
    if (auto* text = std::get_if<std::string>(&event.summary))
      push_toast(app, context, std::move(*text), true);
    return false;
  }

  // The order matters: statuses go into the settings, the catalogue is applied, the view is
  // renewed, and only then are rows and texts made from the new record. When applying fails, the
  // function returns early with the old view and rows in place, though the copied statuses stay.
  bool operator()(events::CatalogRefreshed& event) {
    std::vector<model::RepositoryConfig>& configured = app.settings.vakro.repositories;
    const bool lists_differ = sent_repositories(event.repositories) != sent_repositories(configured);
    for (model::RepositoryConfig& repository : configured) {
      const auto it =
          std::ranges::find_if(event.repositories, [&repository](const model::RepositoryConfig& r) {
            // Id, address and key must all agree. An entry whose key was changed after the check
            // began keeps its own status instead of taking one that was found with the former key.
            return r.id == repository.id && r.url == repository.url && r.public_key == repository.public_key;
          });
      if (it == event.repositories.end()) continue;
      repository.name = it->name;
      repository.last_refresh = it->last_refresh;
      repository.product_count = it->product_count;
      repository.status = it->status;
      repository.conflicts = it->conflicts;
    }
    // The three branches exclude each other: allow_unsigned is raised only when the lists agree
    // and the catalogue was applied.
    if (lists_differ) {
      // The check ran on a list the user has changed since: the next poll
      // sends the current one. The backend has already put this catalogue in
      // force, so the rows still follow it below.
      forget_sent_repositories(context);
    } else if (auto applied = channel::apply_repository_catalog(event.products); !applied) {
      push_toast(app, context, std::move(applied.error()), true);
      return false;
    } else if (event.allow_unsigned) {
      app.allow_unsigned = true;  // never cleared here
    }
    settings::ensure_core_repository(configured);
    // The record in force is this catalogue's now: the rest of the pass follows it.
    world = view_context(world.clock, world.theme);
    // Must follow the renewal of the view, or the rows would be built on the former record's
    // products.
    rebuild_rows(app, world.record());
    // An offer already held is made again against the new record's launcher entry.
    if (app.launcher_update) app.offer_launcher_update(world.record().launcher, app.launcher_update);

    const std::vector<std::string>& added = event.added_product_ids;
    if (!added.empty()) {
      std::string names;
      for (const std::string& id : added) {
        if (!names.empty()) names += ", ";
        // Looked up in the renewed record, which is the one that can name the new products. Two
        // ids named A and B give "2 new apps: A, B"; a single one gives "1 new app: A".
        names += display_name_of(world.record(), id);
      }
      const std::string count = std::to_string(added.size());
      std::string toast = added.size() == 1
                              ? text::fill_placeholders(text::tr("1 new app: {apps}"), {{"apps", names}})
                              : text::fill_placeholders(text::tr("{count} new apps: {apps}"),
                                                        {{"count", count}, {"apps", names}});
      push_toast(app, context, std::move(toast), false);
    }
    return true;
  }

  bool operator()(events::RepositoryAdded& event) {
    AddRepositoryState* page = add_repository_page(context);
    // Only the answer to the request the page waits for may fill it: an
    // earlier request's answer would add a repository the user did not ask
    // for this time.
    if (page == nullptr || !page->waiting) {
      log::debug(kLogTarget, "add repository: an answer arrived while no request waits; dropped");
      return true;
    }
    // Compared with the texts as sent, not as typed since. Only a successful answer carries an
    // address and key to compare, so a failure is taken as it comes. A mismatch leaves the page
    // waiting for its own answer.
    if (event.result &&
        (event.result->url != page->sent_url || event.result->public_key != page->sent_public_key)) {
      log::debug(kLogTarget, "add repository: the answer for {} is not the one asked for; dropped",
                 event.result->url);
      return true;
    }
    page->waiting = false;
    if (event.result) {
      // Result and error exclude each other: setting one clears the other, so an old result cannot
      // be added after a failed fetch.
      page->result = std::move(*event.result);
      page->error.reset();
    } else {
      page->error = std::move(event.result.error());
      page->result.reset();
    }
    return true;
  }

  bool operator()(events::DownloadCacheState& event) {
    keep_download_cache(context, DownloadCacheRecord{std::move(event), context.input_time()});
    return false;
  }

  bool operator()(events::MachineProfile& event) {
    // A report that cannot be read leaves the earlier profile in place.
    if (auto profile = probe::profile_from_json(event.json)) {
      app.machine_profile = std::move(*profile);
    } else {
      push_toast(app, context, std::string(text::tr("The computer report could not be read.")), true);
    }
    return false;
  }

  bool operator()(events::RollbackAvailability& event) {
    if (AppRow* row = app.find_row(event.product_id)) row->rollback_available = event.available;
    return true;
  }

  bool operator()(events::BuildIssues& event) {
    if (AppRow* row = app.find_row(event.product_id))
      row->requirement_verdict = RequirementVerdict{std::move(event.issues), event.blocked};
    return true;
  }

  bool operator()(events::ProductStatus& event) {
    AppRow* row = app.find_row(event.product_id);
    if (row == nullptr) return true;
    // On the release-feed road a failed lookup keeps the release already shown.
    const bool failed = std::holds_alternative<backend::ReleaseError>(event.status);
    // On the signed channel, or when the row shows no release yet, the error is stored as the
    // offer instead. Returning here also leaves release_source matching the release that is kept.
    if (!world.signed_channel() && failed && row->release() != nullptr) return true;
    app.set_offer(*row, std::move(event.status));
    row->release_source = release_source_of(event.feed_state);
    return true;
  }

  bool operator()(events::LauncherUpdateState& event) {
    // The backend offers the launcher only as a release.
    auto* release = std::get_if<catalog::Release>(&event.status);
    if (release == nullptr) return false;
    // Compared before the new offer is made, while app.launcher_update is still the earlier one.
    // The same version reported again counts as unchanged, so it does not reopen a dialog the user
    // has closed.
    const bool changed = !app.launcher_update || app.launcher_update->version != release->version;
    app.offer_launcher_update(world.record().launcher, *release);
    // With automatic updates on, the dialog opens only if the launcher cannot update itself; with
    // them off, any changed version opens it. The next test still holds it back while another
    // dialog is open or a launcher job is under way.
    const bool open = app.settings.auto_update ? changed && !app.can_self_update : changed;
    if (open && !app.open_dialog && stage_of(app.launcher_operation) == JobStage::Idle)
      app.open_dialog = dialogs::LauncherUpdate{std::move(*release)};
    return changed;
  }

  bool operator()(events::LauncherUpdateCleared& event) {
    // Read before the offer is withdrawn. The text is shown only if there was an offer to
    // withdraw.
    const bool held = app.launcher_update.has_value();
    app.offer_launcher_update(world.record().launcher, std::nullopt);
    if (app.open_dialog && std::holds_alternative<dialogs::LauncherUpdate>(*app.open_dialog))
      app.open_dialog.reset();
    // A blocked offer without findings is withdrawn with an empty text: nothing to show.
    if (held && event.text && !event.text->empty()) push_toast(app, context, std::move(*event.text), true);
    return held;
  }

  bool operator()(events::RestartingForUpdate&) {
    app.quit_requested = true;
    return false;
  }

  bool operator()(events::SelfUpdateFailed& event) {
    app.self_update_failure = std::move(event);
    return true;
  }

  bool operator()(events::FeedNotices& event) {
    // Both lists are replaced whole, so a notice absent from the event disappears.
    app.announcements.clear();
    for (const catalog::FeedNotice& notice : event.announcements)
      app.announcements.push_back(notice_from_feed(notice));
    app.alerts.clear();
    for (const catalog::FeedNotice& notice : event.alerts) app.alerts.push_back(notice_from_feed(notice));
    return false;
  }

  bool operator()(events::InstalledState& event) {
    if (AppRow* row = app.find_row(event.product_id)) {
      row->installed = std::move(event.installed);
      row->installed_reported = true;
    }
    return true;
  }

  bool operator()(events::JobProgress& event) {
    const std::string& id = event.product_id;
    if (is_launcher(id)) {
      // Copied rather than moved, because event.progress is read again below for the approval.
      app.launcher_operation = event.progress;
      // Once a launcher job reports progress, the update dialog has served its purpose; a dialog
      // of another kind stays open.
      if (app.open_dialog && std::holds_alternative<dialogs::LauncherUpdate>(*app.open_dialog))
        app.open_dialog.reset();
    } else if (AppRow* row = app.find_row(id)) {
      row->job_phase = event.progress;
    }
    const auto* approval = std::get_if<backend::progress::AwaitingApproval>(&event.progress);
    // Any other phase means that the job no longer waits for approval, so its prompts go.
    if (approval == nullptr) {
      remove_prompts_of(app, id);
      return false;
    }
    const ElevationPrompt prompt{id, approval->reason};
    // A repeated report of a prompt already listed ends here, so it neither adds another toast nor
    // pulls the window forward again.
    if (std::ranges::find(app.elevation_prompts, prompt) != app.elevation_prompts.end()) return false;
    app.elevation_prompts.push_back(prompt);
    log::info(kLogTarget, "{}: waiting for administrator approval ({}); showing the window", id,
              backend::elevation_reason_name(approval->reason));
    push_toast(app, context, std::string(elevation_reason_text(approval->reason)), false);
    // The job stands still until the user answers, so a hidden or minimised window is brought back
    // before focus is requested.
    context.request_visible();
    context.request_unminimised();
    context.request_focus();
    return false;
  }

  bool operator()(events::PartialDownload& event) {
    if (AppRow* row = app.find_row(event.product_id)) {
      // An event without a partial file resets the state to its default, which drops the earlier
      // byte counts.
      row->download_state =
          event.partial ? DownloadState{1, event.partial->received, event.partial->total} : DownloadState{};
    }
    return false;
  }

  bool operator()(events::DownloadReady& event) {
    // Read again when the job ends: it decides whether a cancelled install says that the download
    // is kept.
    if (AppRow* row = app.find_row(event.product_id)) row->download_kept = event.complete;
    return false;
  }

  bool operator()(events::JobOutcome& event) {
    const std::string& id = event.product_id;
    remove_prompts_of(app, id);
    const bool launcher = is_launcher(id);
    AppRow* row = launcher ? nullptr : app.find_row(id);
    // The phase is saved before it is reset, because the wording of a cancellation depends on what
    // the job was doing. It stays Idle for a product without a row.
    JobStage previous = JobStage::Idle;
    if (launcher) {
      previous = stage_of(app.launcher_operation);
      app.launcher_operation.reset();
    } else if (row != nullptr) {
      previous = stage_of(row->job_phase);
      row->job_phase.reset();
    }
    if (!event.failed) {
      push_toast(app, context, std::move(event.text), false);
      return true;
    }
    // Refers to event.text, so it must not be read once that text has been moved into a toast; the
    // move comes in the last branch, after the comparisons.
    const std::string& message = event.text;
    // A pause shows no toast, but the phase and the prompts have been cleared above.
    if (message == "paused") return true;
    // The comparisons here and below are on fixed untranslated messages. If the backend's wording
    // changed without these, the text would fall through to the last branch and show untranslated,
    // as an error.
    if (message == backend::kOutcomeCancelled) {
      std::string_view text;
      if (launcher) {
        text = text::tr("Update cancelled");
      } else if (previous == JobStage::Removing || previous == JobStage::Waiting) {
        text = text::tr("Uninstall cancelled");
      } else {
        text = text::tr("Download cancelled");
      }
      push_toast_str(app, context, text, false);
    } else if (message == "install cancelled") {
      // The launcher has no row here, so it gets the short text, as does a product without a kept
      // download.
      push_toast_str(app, context,
                     row != nullptr && row->download_kept
                         ? text::tr("Install cancelled. The download is kept for the next try.")
                         : text::tr("Install cancelled"),
                     false);
    } else if (message == "Administrator approval was not given") {
      push_toast_str(app, context, text::tr("Administrator approval was not given"), true);
    } else {
      push_toast(app, context, std::move(event.text), true);
    }
    return true;
  }

  bool operator()(events::Screenshot& event) {
    ScreenshotEntry entry = screenshots::Failed{};
    if (event.picture) {
      // The bytes sit behind a shared pointer to const, so copies of the entry share one picture.
      entry =
          screenshots::Loaded{std::make_shared<const std::vector<std::uint8_t>>(std::move(*event.picture))};
    } else {
      entry = screenshots::Failed{std::move(event.picture.error())};
    }
    // Failures are stored too, and a later answer for the same product and name replaces the
    // entry, so a retry can turn a failure into a picture.
    app.screenshots.insert_or_assign(ScreenshotKey{std::move(event.product_id), std::move(event.name)},
                                     std::move(entry));
    return true;
  }

  bool operator()(events::CheckStarted&) {
    app.check_running = true;
    return false;
  }

  bool operator()(events::CheckFinished& event) {
    app.check_running = false;
    app.checked_once = true;
    app.settings.last_check = event.finished_at;
    // Overwritten by each finished check, so an earlier value does not linger.
    app.rate_limited_until = event.retry_at;
    return true;
  }
};

}  // namespace

// The switch has no default, so a compiler can warn about a reason without a text; a value outside
// the enum gives an empty view.
std::string_view elevation_reason_text(backend::ElevationReason reason) {
  // One literal per line, so the catalogue check sees each text whole.
  // clang-format off
  switch (reason) {
    case backend::ElevationReason::AllUsersInstall:
      return text::tr("This app installs for all users of this computer, so Windows asks for administrator approval. Approve the prompt, or press Cancel.");
    case backend::ElevationReason::RemoveAllUsersCopy:
      return text::tr("An older copy of this app is installed for all users. Windows asks for administrator approval to remove it; the new version then installs for you only, without approval.");
    case backend::ElevationReason::PerUserFailed:
      return text::tr("Installing for you only did not work, so Windows asks for administrator approval to install for all users. Approve the prompt, or press Cancel.");
    case backend::ElevationReason::Uninstall:
      return text::tr("This app is installed for all users, so Windows asks for administrator approval to remove it. Approve the prompt, or press Cancel.");
  }
  // clang-format on
  return {};
}

// The event is taken by value so that its contents can be moved into the state. `world` is a
// reference because a refreshed catalogue replaces the caller's view.
bool apply_backend_event(ViewContext& world, LauncherApp& app, FrameContext& context,
                         backend::BackendEvent event) {
  return std::visit(Applier{world, app, context}, event);
}

}  // namespace vakro::ui::state
