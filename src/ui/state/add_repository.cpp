#include "ui/state/add_repository.h"

namespace vakro::ui::state {

bool can_fetch(const AddRepositoryState&) { return false; }

void send_add_repository(LauncherApp&, AddRepositoryState&, std::string_view, std::string_view) {}

AddOutcome add_verified_repository(LauncherApp&, AddRepositoryState&) { return AddOutcome::AlreadyAdded; }

}  // namespace vakro::ui::state
