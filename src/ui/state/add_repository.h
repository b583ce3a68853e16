#pragma once
// The add-repository page's decisions without the toolkit: when it may
// fetch, what it sends, and whether a verified repository may be added.
#include <cstdint>
#include <string_view>

#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// Not waiting, and both the trimmed address and key are non-empty.
[[nodiscard]] bool can_fetch(const AddRepositoryState& page);

// Sends the trimmed address and key, marks `page` waiting for that answer
// and clears its error.
void send_add_repository(const ViewContext& world, LauncherApp& app, AddRepositoryState& page,
                         std::string_view url, std::string_view public_key);

enum class AddOutcome : std::uint8_t { Added, AlreadyAdded, TooMany };
// Appends the page's verified repository to the settings and closes the
// page, or says why it may not be added (the page's error is set). The
// next poll sends the changed list. Without a verified repository nothing
// changes.
AddOutcome add_verified_repository(LauncherApp& app, AddRepositoryState& page);

}  // namespace vakro::ui::state
