/*
 * Prepares the removal confirmation for one app and sends its request once confirmed.
 * uninstall_view picks the sentence by install origin, translates it and stores the finished
 * request in the view, which apply_uninstall_click later sends unchanged.
 */
#include "ui/state/uninstall_view.h"

#include "text/translate.h"
#include "ui/state/poll.h"

namespace vakro::ui::state {

std::string_view uninstall_sentence(const std::optional<backend::DetectedInstall>& installed) {
  constexpr std::string_view kRemoved = "The app will be removed. Your documents and settings stay.";
  if (!installed) return kRemoved;
  switch (installed->source) {
    case backend::InstallOrigin::ApplicationsFolder:
      return "The app will be moved to the Trash. Your documents and settings stay.";
    case backend::InstallOrigin::WindowsInstaller:
      return "Windows will remove it like any installed program. Your documents and settings stay.";
    case backend::InstallOrigin::DebianPackage:
    case backend::InstallOrigin::RpmPackage:
    case backend::InstallOrigin::ArchPackage:
      return "Your system's package manager will remove it, and may ask for your password. Your documents "
             "and settings stay.";
    // These origins share the general sentence. They are named instead of caught by a default, so
    // that a compiler's switch warning can point out a newly added origin.
    case backend::InstallOrigin::Launcher:
    case backend::InstallOrigin::Flatpak:
    case backend::InstallOrigin::AppImage:
    case backend::InstallOrigin::SystemBinary:
      break;
  }
  // A code this build does not know reads as the launcher's own removal.
  return kRemoved;
}

std::optional<UninstallView> uninstall_view(const LauncherApp& app, std::string_view app_id) {
  const AppRow* row = app.find_row(app_id);
  // Checked before row->product is read below.
  if (row == nullptr) return std::nullopt;
  UninstallView view;
  view.title = text::fill_placeholders(text::tr("Uninstall {name}?"), {{"name", row->product->display_name}});
  // The sentence is the English source text that tr looks up, so rewording one above also changes
  // its lookup key.
  view.sentence = std::string(text::tr(uninstall_sentence(row->installed)));
  view.icon_id = std::string(app_id);
  view.request = backend::requests::Uninstall{std::string(app_id)};
  return view;
}

void apply_uninstall_click(const ViewContext& world, LauncherApp& app, const UninstallView& view,
                           UninstallClick click) {
  // Cancel sends nothing, and neither click touches app.open_dialog here.
  if (click == UninstallClick::Uninstall) send_request(world, app, view.request);
}

}  // namespace vakro::ui::state
