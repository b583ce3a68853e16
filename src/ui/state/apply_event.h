#pragma once
// Applying one backend event to the window state: app rows, the launcher's
// own update, the catalogue and repository list, toasts, the toolkit memory
// of some pages and the window's visibility while an administrator approval
// is pending. Never blocks and never calls the backend. Main thread, inside
// the poll.
#include "backend/messages.h"
#include "ui/context/frame_context.h"
#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// True when the event changed something the poll's follow-up work (desktop
// notices, automatic updates) depends on. Events for product ids without a
// row change no row. A catalogue the event puts in force becomes `world`'s.
bool apply_backend_event(ViewContext& world, LauncherApp& app, FrameContext& context,
                         backend::BackendEvent event);

// The text a JobProgress in administrator-approval stage shows for its reason.
[[nodiscard]] std::string_view elevation_reason_text(backend::ElevationReason reason);

}  // namespace vakro::ui::state
