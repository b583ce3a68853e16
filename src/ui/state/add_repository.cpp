/*
 * Takes the add-repository page from typed texts to an entry in the settings. A fetch stores the
 * trimmed address and key on the page, marks it waiting and sends them as a request; the page's
 * result, once present, is what the add step judges. add_outcome decides without changing
 * anything, add_verified_repository appends on that decision, and settle_add turns it into a
 * closed page or an error text. The click functions run one pass of the page through these steps.
 */
#include "ui/state/add_repository.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "settings/repository_list.h"
#include "text/translate.h"
#include "ui/state/poll.h"

namespace vakro::ui::state {
namespace {

// The other entries the normal form keeps: what counts against the cap.
std::size_t other_repositories(const std::vector<model::RepositoryConfig>& configured) {
  // Normalised on a copy, so that merely asking for the count leaves the settings as they are.
  std::vector<model::RepositoryConfig> normal = clone_repository_configs(configured);
  settings::ensure_core_repository(normal);
  return static_cast<std::size_t>(std::ranges::count_if(
      normal, [](const model::RepositoryConfig& entry) { return entry.id != settings::kCoreRepositoryId; }));
}

}  // namespace

bool can_fetch(const AddRepositoryState& page) {
  return !page.waiting && !unicode::trim_white_space(page.url).empty() &&
         !unicode::trim_white_space(page.public_key).empty();
}

void mark_add_repository_sent(AddRepositoryState& page, std::string_view url, std::string_view public_key) {
  page.sent_url = std::string(unicode::trim_white_space(url));
  // The answer is later matched against these two copies, not the typed fields, which may have
  // changed by then.
  page.sent_public_key = std::string(unicode::trim_white_space(public_key));
  page.waiting = true;
  page.error.reset();
}

void send_add_repository(const ViewContext& world, LauncherApp& app, AddRepositoryState& page,
                         std::string_view url, std::string_view public_key) {
  mark_add_repository_sent(page, url, public_key);
  send_request(world, app, backend::requests::AddRepository{page.sent_url, page.sent_public_key});
}

AddOutcome add_outcome(const LauncherApp& app, const AddRepositoryState& page) {
  // Without a result this value is only a filler: both callers of the outcome check page.result
  // themselves, so no error appears.
  if (!page.result) return AddOutcome::AlreadyAdded;
  const model::RepositoryConfig& verified = *page.result;
  const std::vector<model::RepositoryConfig>& configured = app.settings.vakro.repositories;
  const bool known = std::ranges::any_of(configured, [&verified](const model::RepositoryConfig& entry) {
    // Either match alone is enough: the same address under another id still counts as known.
    return entry.id == verified.id || entry.url == verified.url;
  });
  if (known) return AddOutcome::AlreadyAdded;
  // The normal form keeps only the first fifteen others: a sixteenth would
  // vanish while the page said it was added.
  if (other_repositories(configured) >= settings::kMaxOtherRepositories) return AddOutcome::TooMany;
  return AddOutcome::Added;
}

void settle_add(AddRepositoryState& page, AddOutcome outcome) {
  if (!page.result) return;
  switch (outcome) {
    case AddOutcome::Added:
      page.open = false;
      break;
    case AddOutcome::AlreadyAdded:
      page.error = std::string(text::tr("This repository has already been added."));
      break;
    case AddOutcome::TooMany:
      page.error = std::string(text::tr("At most 15 repositories can be added. Remove one first."));
      break;
  }
}

AddOutcome add_verified_repository(LauncherApp& app, AddRepositoryState& page) {
  // Decided before the append; afterwards the new entry would match itself and give AlreadyAdded.
  const AddOutcome outcome = add_outcome(app, page);
  if (page.result && outcome == AddOutcome::Added) {
    std::vector<model::RepositoryConfig>& configured = app.settings.vakro.repositories;
    configured.push_back(*page.result);
    settings::ensure_core_repository(configured);
  }
  settle_add(page, outcome);
  return outcome;
}

void apply_add_repository_click(const ViewContext& world, LauncherApp& app, AddRepositoryState& page,
                                const AddRepositoryClick& click) {
  if (click.url) page.url = *click.url;
  if (click.public_key) page.public_key = *click.public_key;
  // Runs after the texts are taken, so the request carries what was typed in this same pass.
  if (click.fetch) send_add_repository(world, app, page, page.url, page.public_key);
  if (click.add) {
    (void)add_verified_repository(app, page);
  } else if (click.back) {
    // Dropping the result keeps the typed address and key. When add is set in the same pass, back
    // is ignored.
    page.result.reset();
  }
  if (click.cancel) page.open = false;
}

void apply_add_repository_click(const ViewContext& world, LauncherApp& app, FrameContext& context,
                                const AddRepositoryClick& click) {
  if (AddRepositoryState* page = add_repository_page(context))
    apply_add_repository_click(world, app, *page, click);
}

}  // namespace vakro::ui::state
