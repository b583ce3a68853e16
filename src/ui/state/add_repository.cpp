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

void send_add_repository(const ViewContext& world, LauncherApp& app, AddRepositoryState& page,
                         std::string_view url, std::string_view public_key) {
  page.sent_url = std::string(unicode::trim_white_space(url));
  page.sent_public_key = std::string(unicode::trim_white_space(public_key));
  page.waiting = true;
  page.error.reset();
  send_request(world, app, backend::requests::AddRepository{page.sent_url, page.sent_public_key});
}

AddOutcome add_verified_repository(LauncherApp& app, AddRepositoryState& page) {
  if (!page.result) return AddOutcome::AlreadyAdded;
  const model::RepositoryConfig& verified = *page.result;
  std::vector<model::RepositoryConfig>& configured = app.settings.vakro.repositories;
  const bool known = std::ranges::any_of(configured, [&verified](const model::RepositoryConfig& entry) {
    return entry.id == verified.id || entry.url == verified.url;
  });
  if (known) {
    page.error = std::string(text::tr("This repository has already been added."));
    return AddOutcome::AlreadyAdded;
  }
  // The normal form keeps only the first fifteen others: a sixteenth would
  // vanish while the page said it was added.
  if (other_repositories(configured) >= settings::kMaxOtherRepositories) {
    page.error = std::string(text::tr("At most 15 repositories can be added. Remove one first."));
    return AddOutcome::TooMany;
  }
  configured.push_back(verified);
  settings::ensure_core_repository(configured);
  page.open = false;
  return AddOutcome::Added;
}

}  // namespace vakro::ui::state
