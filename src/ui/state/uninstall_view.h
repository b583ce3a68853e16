#pragma once
// The removal confirmation's texts and its one request. Pure.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backend/messages.h"
#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// How the removal will happen, as the English source text: by the way the
// copy was installed; no record counts as the launcher's own.
[[nodiscard]] std::string_view uninstall_sentence(const std::optional<backend::DetectedInstall>& installed);

struct UninstallView {
  std::string title;         // "Uninstall {name}?", translated
  std::string sentence;      // translated
  std::string icon_id;       // the product id, for the record's icons
  backend::Request request;  // what "Uninstall" sends
};

// None when the app has left the list: the dialog closes.
[[nodiscard]] std::optional<UninstallView> uninstall_view(const LauncherApp& app, std::string_view app_id);

// What a click in the confirmation asks for; either closes it.
enum class UninstallClick : std::uint8_t { Uninstall, Cancel };

// "Uninstall" sends the view's request.
void apply_uninstall_click(const ViewContext& world, LauncherApp& app, const UninstallView& view,
                           UninstallClick click);

}  // namespace vakro::ui::state
