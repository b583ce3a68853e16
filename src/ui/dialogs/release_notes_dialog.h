#pragma once
// The notes of the release the app list holds for one app.
#include <string_view>

#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

inline constexpr float kNotesDialogMaxWidth = 560;
// Of the window's content height, the most the notes area takes.
inline constexpr float kNotesAreaShare = 0.6f;

// One frame inside the dialog frame, in the form of the context's road;
// `close` is set when the user leaves it.
void release_notes_dialog(Ui& ui, const state::ViewContext& world, bool& close, const state::LauncherApp& app,
                          std::string_view app_id);

// The signed-channel form's notes, already in the interface language, laid
// out in its reading direction.
void release_notes_text(Ui& ui, std::string_view notes);
// The release-feed form's notes, or the sentence that they were not fetched.
void feed_release_notes_text(Ui& ui, const state::ViewContext& world, std::string_view notes);
// "Open on GitHub" at the start edge, "Close" at the right.
void release_notes_footer(Ui& ui, const state::ViewContext& world, std::string_view release_page,
                          bool& close);

}  // namespace vakro::ui::dialogs
