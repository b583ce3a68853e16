/*
 * Builds the contents of an app's menu and its build-status block, and applies the chosen menu
 * item. menu_view assembles items from the row, its update state and the app's flags, each item
 * carrying its effect as a MenuAction. perform_menu_action later takes that action and sends
 * requests, sets the open dialog or toggles hiding. Building a view changes nothing in the app, so
 * an item takes effect only through that second call.
 */
#include "ui/state/menu_view.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "catalog/catalog_lookup.h"
#include "catalog/code_host_release.h"
#include "model/package_kind.h"
#include "text/bilingual_text.h"
#include "text/format.h"
#include "text/translate.h"
#include "ui/state/poll.h"

namespace vakro::ui::state {
namespace {

using model::PackageKind;
namespace actions = menu_actions;
namespace requests = backend::requests;

std::string translated(std::string_view source) {
  return std::string(text::tr(source));
}

// The same three states as counts_as_installed in navigation.cpp. Keep the two in step, or the
// Installed section and this menu will disagree about the same state.
bool is_installed(UpdateState state) {
  return state == UpdateState::UpToDate || state == UpdateState::UpdateAvailable ||
         state == UpdateState::InstalledUnknown;
}

MenuItem separator() {
  return {"", actions::Separator{}};
}

MenuItem send(std::string_view label, std::vector<backend::Request> requests, bool enabled = true) {
  return {translated(label), actions::Send{std::move(requests)}, enabled};
}

MenuItem link(std::string label, std::string url) {
  return {std::move(label), actions::Link{std::move(url)}};
}

// On the signed channel the product has a single page; otherwise the record supplies up to three
// addresses.
void add_web_links(const ViewContext& world, std::vector<MenuItem>& items, const AppRow& row) {
  items.push_back(separator());
  if (world.signed_channel()) {
    items.push_back(link(translated("Product page"), text::product_page_url(row.id(), world.code())));
    return;
  }
  const catalog::Brand& brand = world.record();
  const std::pair<std::string_view, std::string> pages[] = {
      {"Website", catalog::product_page_url(brand, *row.product)},
      {"GitHub repository", catalog::product_source_url(brand, *row.product)},
      {"All releases", catalog::product_releases_url(brand, *row.product)},
  };
  for (const auto& [label, url] : pages) {
    // A product without a repository has no source or releases page.
    if (!url.empty()) items.push_back(link(translated(label), url));
  }
}

}  // namespace

// The switch has no default, so a compiler can warn when a new kind lacks a label. A value outside
// the enum gives an empty text.
std::string_view kind_label(PackageKind kind) {
  switch (kind) {
    case PackageKind::Msi:
      return "Installer (.msi)";
    case PackageKind::PortableZip:
      return "Portable (.zip)";
    case PackageKind::Dmg:
      return "Disk image (.dmg)";
    case PackageKind::AppImage:
      return "AppImage";
    case PackageKind::Deb:
      return "Debian package (.deb)";
    case PackageKind::Rpm:
      return "RPM package (.rpm)";
    case PackageKind::Flatpak:
      return "Flatpak bundle";
    case PackageKind::TarGz:
      return "Tarball (.tar.gz)";
  }
  return "";
}

std::optional<BuildStatusView> build_status_view(const ViewContext& world, const AppRow& row) {
  if (!row.requirement_verdict) return std::nullopt;
  const RequirementVerdict& verdict = *row.requirement_verdict;
  // A verdict that neither blocks nor names an issue has nothing to show. An unblocked one with a
  // single issue goes on and becomes a warning.
  if (!verdict.blocked && verdict.issues.empty()) return std::nullopt;
  // A blocked verdict makes the platform build "not found", so the files
  // listed decide, as they do for is_blocked.
  const catalog::Release* release = row.release();
  const bool lists_file = release != nullptr && !release->assets.empty();
  const bool check_failed =
      row.release_state && std::holds_alternative<backend::ReleaseError>(*row.release_state);
  // With no file listed and no failed check, for example before a release is known, the verdict is
  // held back.
  if (!lists_file && !check_failed) return std::nullopt;
  const BuildStatusKind kind = verdict.blocked ? BuildStatusKind::Blocked : BuildStatusKind::Warning;
  return BuildStatusView{kind, translated(verdict.blocked ? "Build blocked" : "Build warning"),
                         text::localized_strings(verdict.issues), world.right_to_left};
}

MenuView menu_view(const ViewContext& world, const LauncherApp& app, const AppRow& row, UpdateState state,
                   bool with_links) {
  const std::string& id = row.id();
  const bool actions_here = app.can_install;
  // A block affects only fetching: it removes "Download again" and greys "Reinstall", while Open,
  // Reveal and Uninstall stay usable.
  const bool blocked = is_blocked(row);
  const catalog::Release* release = row.release();
  std::vector<MenuItem> items;

  if (release != nullptr) {
    items.push_back({translated("Release notes"), actions::Dialog{dialogs::Notes{id}}});
  }
  // A partial download does not count as a kept file to fetch again, so it keeps "Download again"
  // out of the menu.
  const bool partial = row.download_state.state == 1;
  if (actions_here && row.download_kept && !partial && !blocked &&
      (state == UpdateState::Installable || state == UpdateState::UpdateAvailable)) {
    // The cancel drops the kept file; the install then fetches it afresh.
    items.push_back(send("Download again", {requests::Cancel{id}, requests::Install{id}}));
  }
  if (actions_here && is_installed(state)) {
    items.push_back(send("Open", {requests::Open{id}}));
    items.push_back(send(app.reveal_label, {requests::Reveal{id}}));
    // Offered only when up to date. It sends the plain Install request, without the Cancel that
    // "Download again" puts first.
    if (state == UpdateState::UpToDate) items.push_back(send("Reinstall", {requests::Install{id}}, !blocked));
    if (world.signed_channel()) {
      // Stays visible but greyed while no rollback is available, unlike "Download again", which is
      // left out when it does not apply.
      items.push_back(
          send("Roll back to previous version", {requests::Rollback{id}}, row.rollback_available));
    }
    items.push_back(separator());
    items.push_back({translated("Uninstall…"), actions::Dialog{dialogs::Uninstall{id}}, true, true});
  }
  // A host that cannot install gets direct file links instead. The list can come back empty even
  // with a release, so the separator waits until there is a link to set apart.
  if (!actions_here && release != nullptr && app.platform_index) {
    const std::vector<DownloadLink> links = platform_download_links(row);
    if (!links.empty()) items.push_back(separator());
    for (const DownloadLink& entry : links) items.push_back(link(entry.label, entry.url));
  }
  if (with_links) add_web_links(world, items, row);
  items.push_back(separator());
  const bool hidden = app.settings.hidden.contains(id);
  items.push_back({translated(hidden ? "Unhide App" : "Hide App"), actions::ToggleHidden{id}});
  return {std::move(items)};
}

// Separator and Link match no branch and do nothing here. Send keeps the list's order, which
// "Download again" depends on: its Cancel must go out before its Install.
void perform_menu_action(const ViewContext& world, LauncherApp& app, const MenuAction& action) {
  if (const auto* sent = std::get_if<actions::Send>(&action)) {
    for (const backend::Request& request : sent->requests) send_request(world, app, request);
  } else if (const auto* dialog = std::get_if<actions::Dialog>(&action)) {
    app.open_dialog = dialog->dialog;
  } else if (const auto* toggle = std::get_if<actions::ToggleHidden>(&action)) {
    toggle_hidden(app.settings, toggle->product_id);
  }
}

void toggle_hidden(settings::Settings& settings, std::string_view product_id) {
  const auto found = settings.hidden.find(std::string(product_id));
  if (found == settings.hidden.end()) {
    settings.hidden.emplace(product_id);
    return;
  }
  settings.hidden.erase(found);
  // Checked only after an erase, since hiding an app cannot empty the set. Without the reset the
  // Hidden filter would be left with nothing to show.
  if (settings.hidden.empty() && settings.filter == settings::Filter::Hidden) {
    settings.filter = settings::Filter::All;
  }
}

std::vector<DownloadLink> platform_download_links(const AppRow& row) {
  const catalog::Release* release = row.release();
  if (release == nullptr) return {};
  std::vector<DownloadLink> links;
  for (const auto& [kind, index] : row.builds.by_kind) {
    // by_kind holds positions in the asset list, so one past the end is skipped rather than read.
    // The result can therefore have fewer links than by_kind has entries.
    if (index >= release->assets.size()) continue;
    const catalog::Asset& picked = release->assets[index];
    // kind_label returns the English source, so it is translated here. An Msi asset of 12582912
    // bytes reads "Installer (.msi) · 12 MB" in English.
    links.push_back({fmt::format("{} \u00B7 {}", text::tr(kind_label(kind)), download_size_text(picked.size)),
                     picked.url});
  }
  return links;
}

// KB and MB use whole-number division and so round down: 2097151 bytes, one short of 2 MiB, gives
// "1 MB". Only GB keeps a decimal, so 1610612736 bytes gives "1.5 GB".
std::string download_size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  constexpr std::uint64_t kGiB = 1024 * kMiB;
  // The floor of 1 keeps small files from reading "0 KB": both 0 and 1023 bytes give "1 KB".
  if (bytes < kMiB) return fmt::format("{} KB", std::max<std::uint64_t>(bytes / 1024, 1));
  if (bytes < kGiB) return fmt::format("{} MB", bytes / kMiB);
  return fmt::format("{:.1f} GB", static_cast<double>(bytes) / static_cast<double>(kGiB));
}

}  // namespace vakro::ui::state
