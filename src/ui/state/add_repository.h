#pragma once
// The add-repository page's decisions without the toolkit: when it may
// fetch, what it sends, and whether a verified repository may be added.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/context/frame_context.h"
#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// Not waiting, and both the trimmed address and key are non-empty.
[[nodiscard]] bool can_fetch(const AddRepositoryState& page);

// Marks `page` waiting for the answer to the trimmed address and key and
// clears its error.
void mark_add_repository_sent(AddRepositoryState& page, std::string_view url, std::string_view public_key);
// Sends the trimmed address and key and marks `page` as above.
void send_add_repository(const ViewContext& world, LauncherApp& app, AddRepositoryState& page,
                         std::string_view url, std::string_view public_key);

enum class AddOutcome : std::uint8_t { Added, AlreadyAdded, TooMany };
// What adding the page's verified repository to the settings would give.
[[nodiscard]] AddOutcome add_outcome(const LauncherApp& app, const AddRepositoryState& page);
// The page after that outcome: closed when added, else open with the reason
// as its error. Without a verified repository nothing changes.
void settle_add(AddRepositoryState& page, AddOutcome outcome);
// Appends the page's verified repository to the settings and closes the
// page, or says why it may not be added (the page's error is set). The
// next poll sends the changed list. Without a verified repository nothing
// changes.
AddOutcome add_verified_repository(LauncherApp& app, AddRepositoryState& page);

// What a pass of the page asks: the texts as typed when they changed, then
// at most one button.
struct AddRepositoryClick {
  std::optional<std::string> url{};
  std::optional<std::string> public_key{};
  bool fetch = false;   // "Fetch and verify"
  bool add = false;     // "Add repository"
  bool back = false;    // "Back"
  bool cancel = false;  // "Cancel"
  bool operator==(const AddRepositoryClick&) const = default;
};
// Takes the texts, then acts on the buttons in the page's order.
void apply_add_repository_click(const ViewContext& world, LauncherApp& app, AddRepositoryState& page,
                                const AddRepositoryClick& click);
// The same on the page the toolkit's memory keeps, if there is one.
void apply_add_repository_click(const ViewContext& world, LauncherApp& app, FrameContext& context,
                                const AddRepositoryClick& click);

}  // namespace vakro::ui::state
