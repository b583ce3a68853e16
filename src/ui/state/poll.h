#pragma once
// The window's side of the backend: the per-frame poll that keeps the
// interface language current, sends the requests the window schedules
// itself (repository list, install preferences, start-up check, machine
// profile, automatic checks), applies the backend's events, posts desktop
// notices for new updates and queues automatic updates; and the two other
// doors to the backend, send_request for every request of the views and
// check_now for the user's own check. Nothing here waits for the backend.
// Main thread.
#include <cstdint>
#include <optional>
#include <string_view>

#include "backend/messages.h"
#include "settings/va_settings.h"
#include "ui/context/frame_context.h"
#include "ui/state/launcher_app.h"
#include "ui/state/shell_hooks.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// Once per frame, and once per pass of the tray-only loop. It makes the
// settings' language current and builds the pass's view context, which
// follows a catalogue that an event puts in force.
void poll_backend(LauncherApp& app, FrameContext& context, ShellHooks& shell);

// Hands the request to the backend, except an install of a row whose build is blocked.
void send_request(const ViewContext& world, LauncherApp& app, backend::Request request);

// The user's check: automatic updates may be queued again, and the profile is refreshed.
void check_now(LauncherApp& app);

// Queues the automatic updates that are due (the apps' only without the
// signed-channel flag; the launcher's own when it can update in place).
void queue_auto_updates(const ViewContext& world, LauncherApp& app);

// The page kept under kAddRepositoryId (made when absent) sends the
// add-repository request: see the page-reference form in add_repository.h.
void send_add_repository(const ViewContext& world, LauncherApp& app, FrameContext& context,
                         std::string_view url, std::string_view public_key);

// The interval of the automatic check on the signed-channel road, in
// seconds; none when the schedule makes no automatic check.
[[nodiscard]] std::optional<std::int64_t> automatic_check_interval(const settings::VaSettings& settings);

// "Never", "OnStart", "EveryHours", "Off", "Daily", "Weekly".
[[nodiscard]] std::string_view auto_check_name(settings::AutoCheck schedule);

}  // namespace vakro::ui::state
