#pragma once
// The short "Build blocked" or "Build warning" heading of an app whose
// offered build meets this machine's requirements badly, with the issues in
// its tooltip; nothing otherwise.
#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::library {

void draw_build_status(Ui& ui, const state::ViewContext& world, const state::AppRow& row);

}  // namespace vakro::ui::library
