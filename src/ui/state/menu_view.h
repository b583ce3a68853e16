#pragma once
// What an app's "…" menu offers and what its build-status block says: pure
// views of the pass's view context, one row copy, its update state and the
// window's flags, and the effects of the menu's items on the window state.
// Texts come translated into the interface language. Main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "backend/messages.h"
#include "model/package_kind.h"
#include "model/platform_codes.h"
#include "settings/settings.h"
#include "ui/state/launcher_app.h"
#include "ui/state/status_texts.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// ---- the build-status block ----

enum class BuildStatusKind : std::uint8_t { Blocked, Warning };

struct BuildStatusView {
  BuildStatusKind kind = BuildStatusKind::Blocked;
  std::string heading;  // "Build blocked" or "Build warning"
  std::string issues;   // one line per issue, in the verdict's order; each in the interface language's half
  bool rtl = false;     // the interface reads right to left

  bool operator==(const BuildStatusView&) const = default;
};

// None unless the row's release lists a file (or its check failed) and its
// verdict blocks the build or names issues.
[[nodiscard]] std::optional<BuildStatusView> build_status_view(const ViewContext& world, const AppRow& row);

// ---- the "…" menu ----

namespace menu_actions {
struct Separator {
  bool operator==(const Separator&) const = default;
};
struct Send {  // in this order
  std::vector<backend::Request> requests;
  bool operator==(const Send&) const = default;
};
struct Dialog {  // replaces any open dialog
  OpenDialog dialog;
  bool operator==(const Dialog&) const = default;
};
struct Link {  // opened in the browser
  std::string url;
  bool operator==(const Link&) const = default;
};
struct ToggleHidden {
  std::string product_id;
  bool operator==(const ToggleHidden&) const = default;
};
}  // namespace menu_actions
using MenuAction = std::variant<menu_actions::Separator, menu_actions::Send, menu_actions::Dialog,
                                menu_actions::Link, menu_actions::ToggleHidden>;

struct MenuItem {
  std::string label;  // empty for a separator
  MenuAction action;
  bool enabled = true;  // a greyed item ignores clicks
  bool danger = false;  // drawn in the theme's danger colour

  [[nodiscard]] bool separator() const { return std::holds_alternative<menu_actions::Separator>(action); }
  bool operator==(const MenuItem&) const = default;
};

// The items shown, top to bottom.
struct MenuView {
  std::vector<MenuItem> items;
  bool operator==(const MenuView&) const = default;
};

// `with_links`: the product's web pages too (the app list has them, the
// details drawer shows its own).
[[nodiscard]] MenuView menu_view(const ViewContext& world, const LauncherApp& app, const AppRow& row,
                                 UpdateState state, bool with_links);

// Sends the requests, opens the dialog or hides or shows the app; a link is
// the caller's to open.
void perform_menu_action(const ViewContext& world, LauncherApp& app, const MenuAction& action);

// Hides a shown app or shows a hidden one again; when the last hidden app
// comes back under the Hidden filter, the library goes back to All.
void toggle_hidden(settings::Settings& settings, std::string_view product_id);

// The release's files for this host, one per package kind the platform
// takes, for a host that cannot install: "Installer (.msi) · 12 MB".
struct DownloadLink {
  std::string label;
  std::string url;
  bool operator==(const DownloadLink&) const = default;
};
[[nodiscard]] std::vector<DownloadLink> platform_download_links(const AppRow& row);

// Binary units: "3 KB" (at least 1) below 1 MiB, "120 MB" below 1 GiB, then "1.5 GB".
[[nodiscard]] std::string download_size_text(std::uint64_t bytes);

// The English source of a package kind's name, as the menus and the
// settings' format chooser show it (translate it with tr).
[[nodiscard]] std::string_view kind_label(model::PackageKind kind);

}  // namespace vakro::ui::state
