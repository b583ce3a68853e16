// Placeholders for the release notes and launcher update contents, which
// land in their own files; this file goes when they do.
#include "ui/dialogs/launcher_update_dialog.h"
#include "ui/dialogs/release_notes_dialog.h"

namespace vakro::ui::dialogs {

void release_notes_dialog(Ui& /*ui*/, bool& /*close*/, state::LauncherApp& /*app*/,
                          std::string_view /*app_id*/) {}

void launcher_update_dialog(Ui& /*ui*/, bool& /*close*/, state::LauncherApp& /*app*/,
                            const catalog::Release& /*release*/) {}

}  // namespace vakro::ui::dialogs
