/*
 * Turns one app row into the record its action area draws, by taking the first road that fits.
 * action_view measures the widths first, because the job and resume roads choose their wording by
 * them, then fills the rest through one road. A running job wins over a kept partial download, and
 * both win over the update state. The status road is a chain of early returns, so the order of its
 * checks decides the button. Clicks are stored as effects and nothing is sent from here.
 */
#include "ui/state/action_view.h"

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "catalog/code_host_release.h"
#include "feed/repository_product.h"
#include "model/package_kind.h"
#include "text/translate.h"

namespace vakro::ui::state {
namespace {

using model::PackageKind;
namespace effects = action_effects;

constexpr float kSquareSide = 34;
constexpr float kMinMain = 120;
constexpr float kMinBar = 100;
constexpr float kMinResume = 90;
constexpr float kBarGap = 4;

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = kKiB * 1024;
constexpr std::uint64_t kGiB = kMiB * 1024;

std::string_view platform_name(model::PlatformOs platform) {
  switch (platform) {
    case model::PlatformOs::Windows:
      return "Windows";
    case model::PlatformOs::MacOs:
      return "macOS";
    case model::PlatformOs::Linux:
      return "Linux";
    case model::PlatformOs::FreeBsd:
      return "FreeBSD";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so compilers can
  // warn about a platform without a name.
  return "";
}

bool is_installed_state(UpdateState state) {
  // InstalledUnknown counts as installed, so such an app keeps its Open button where others get a
  // disabled reason.
  return state == UpdateState::UpToDate || state == UpdateState::UpdateAvailable ||
         state == UpdateState::InstalledUnknown;
}

// Written with no decimals, rounded as the formatter rounds.
std::string percent_text(std::uint64_t done, std::uint64_t total) {
  // The total must not be zero; callers test it first. Rounding can show 100% early: 999 of 1000
  // gives 99.9, printed as "100%".
  const float percent = static_cast<float>(done) / static_cast<float>(total) * 100.0f;
  return fmt::format("{:.0f}%", percent);
}

std::optional<float> fraction_of(std::uint64_t done, std::uint64_t total) {
  // An unknown total gives no fraction, which makes the bar sweep and avoids dividing by zero.
  if (total == 0) return std::nullopt;
  return static_cast<float>(done) / static_cast<float>(total);
}

// Fits the text to the bar's width. With 54 of 120 MB, a bar under 150 reads "45% of 120 MB", one
// under 200 reads "54 MB of 120 MB · 45%", and a wider one puts "Downloading" in front. Without a
// total only the received amount can be shown.
std::string downloading_label(std::uint64_t received, std::uint64_t total, float bar) {
  if (total == 0) {
    const std::string amount = transfer_size_text(received);
    return bar < 200 ? amount : std::string(text::tr("Downloading")) + " " + amount;
  }
  const std::string percent = percent_text(received, total);
  if (bar < 150) {
    const std::string size = transfer_size_text(total);
    return text::fill_placeholders(text::tr("{done} of {total}"), {{"done", percent}, {"total", size}});
  }
  std::string amount = progress_amount_text(received, total) + " · " + percent;
  return bar < 200 ? amount : std::string(text::tr("Downloading")) + " " + amount;
}

SquareAction pause_square(const std::string& id) {
  return {false, std::string(text::tr("Pause download")), backend::Request{backend::requests::Pause{id}}};
}

SquareAction cancel_square(const std::string& id, std::string_view tooltip) {
  return {true, std::string(tooltip), backend::Request{backend::requests::Cancel{id}}};
}

// Each phase sets its bar and its squares together, and the bar's width must match the number of
// squares: `bar` leaves room for two, `main` for one. Verifying, installing and removing offer no
// square, so they can't be cancelled from here. The menu flag keeps its default of false.
void job_road(ActionView& view, const AppRow& row, const InstallProgress& progress) {
  const std::string& id = row.id();
  const float bar = view.widths.bar;
  const float main = view.widths.main;
  ActionBar shown;
  if (const auto* downloading = std::get_if<backend::progress::Downloading>(&progress)) {
    shown = {downloading_label(downloading->received, downloading->total, bar),
             fraction_of(downloading->received, downloading->total), BarColour::Accent, bar};
    view.squares = {pause_square(id), cancel_square(id, text::tr("Cancel download"))};
  } else if (const auto* reconnecting = std::get_if<backend::progress::Reconnecting>(&progress)) {
    std::string label(text::tr("Reconnecting…"));
    if (bar >= 200) label += " " + progress_amount_text(reconnecting->kept, reconnecting->total);
    shown = {std::move(label), fraction_of(reconnecting->kept, reconnecting->total), BarColour::Amber, bar};
    view.squares = {pause_square(id), cancel_square(id, text::tr("Cancel download"))};
  } else if (std::holds_alternative<backend::progress::Verifying>(progress)) {
    shown = {std::string(text::tr("Verifying checksum…")), std::nullopt, BarColour::Accent, main};
  } else if (std::holds_alternative<backend::progress::Waiting>(progress)) {
    shown = {std::string(text::tr("Waiting for another app…")), std::nullopt, BarColour::Accent, main};
    view.squares = {cancel_square(id, text::tr("Cancel"))};
  } else if (std::holds_alternative<backend::progress::Installing>(progress)) {
    shown = {std::string(text::tr("Installing…")), std::nullopt, BarColour::Accent, main};
  } else if (std::holds_alternative<backend::progress::Removing>(progress)) {
    shown = {std::string(text::tr("Removing…")), std::nullopt, BarColour::Accent, main};
  } else {
    // The last phase is assumed rather than tested: a new phase without its own branch would make
    // std::get throw std::bad_variant_access here.
    const auto& approval = std::get<backend::progress::AwaitingApproval>(progress);
    std::string label(approval.reason == backend::ElevationReason::RemoveAllUsersCopy
                          ? text::tr("Approve removing the old copy for all users…")
                          : text::tr("Waiting for administrator approval…"));
    shown = {std::move(label), std::nullopt, BarColour::Amber, main};
    view.squares = {cancel_square(id, text::tr("Cancel"))};
  }
  view.road = ActionRoad::Job;
  view.bar = std::move(shown);
}

void resume_road(ActionView& view, const AppRow& row) {
  const std::string& id = row.id();
  const std::uint64_t done = row.download_state.received;
  const std::uint64_t total = row.download_state.total;
  const float width = view.widths.resume;
  // The suffix stays empty for an unknown total, since percent_text divides by it. At 54 of 120 MB
  // a width of 216 reads "Resume · 45%"; from 220 it reads "Resume download · 45%".
  const std::string suffix = total > 0 ? " · " + percent_text(done, total) : std::string();
  if (width < 150) {
    view.label = text::tr("Resume");
  } else if (width < 220) {
    view.label = std::string(text::tr("Resume")) + suffix;
  } else {
    view.label = std::string(text::tr("Resume download")) + suffix;
  }
  const std::string done_text = transfer_size_text(done);
  if (total > 0) {
    const std::string total_text = transfer_size_text(total);
    view.hover = text::fill_placeholders(text::tr("{done} of {total} downloaded"),
                                         {{"done", done_text}, {"total", total_text}});
  } else {
    view.hover = text::fill_placeholders(text::tr("{done} downloaded"), {{"done", done_text}});
  }
  view.road = ActionRoad::Resume;
  view.kind = ActionButtonKind::Strong;
  view.button_width = width;
  // Resuming sends the same Install request as a first install; there is no separate resume
  // request here.
  view.click = backend::Request{backend::requests::Install{id}};
  view.squares = {cancel_square(id, text::tr("Discard download"))};
  view.menu = true;
}

void open_button(ActionView& view, const AppRow& row) {
  view.label = text::tr("Open");
  view.kind = ActionButtonKind::Secondary;
  view.click = backend::Request{backend::requests::Open{row.id()}};
}

// Label, kind and click change together, so a disabled button can't keep an effect. Like the other
// button helpers it returns void, which lets status_road leave with `return disabled(...)`.
void disabled(ActionView& view, std::string_view reason) {
  view.label = std::string(reason);
  view.kind = ActionButtonKind::Disabled;
  view.click = effects::Nothing{};
}

void strong(ActionView& view, std::string label, ActionEffect click, std::string hover = {}) {
  view.label = std::move(label);
  view.hover = std::move(hover);
  view.kind = ActionButtonKind::Strong;
  view.click = std::move(click);
}

bool no_longer_offered(const ViewContext& world, const AppRow& row) {
  const feed::RepositoryProduct* product = world.catalog_entry(row.id());
  // An app missing from the catalogue doesn't count as withdrawn; only an entry that is unlisted
  // or has an unsupported source does.
  return product != nullptr &&
         (product->unlisted || std::holds_alternative<feed::Unsupported>(product->source));
}

// A host that cannot act on apps offers the platform's file in the browser.
void download_link(ActionView& view, const AppRow& row, UpdateState update, const ActionHost& host) {
  if (update == UpdateState::Checking) return disabled(view, text::tr("Checking…"));
  if (update == UpdateState::ComingSoon) return disabled(view, text::tr("Coming soon"));
  const catalog::Release* release = row.release();
  // The platform is tested here because the label below dereferences it.
  if (release == nullptr || !host.platform) return disabled(view, text::tr("Not available"));
  const std::optional<std::size_t> picked = row.builds.download;
  // The picked build is an index into the release's assets, so it is checked against the list
  // before use.
  if (!picked || *picked >= release->assets.size()) return disabled(view, text::tr("Not available"));
  strong(view,
         text::fill_placeholders(text::tr("Download for {os}"), {{"os", platform_name(*host.platform)}}),
         effects::OpenAddress{release->assets[*picked].url});
}

void status_road(const ViewContext& world, ActionView& view, const AppRow& row, UpdateState update,
                 const ActionHost& host) {
  const bool channel = world.signed_channel();
  const bool installed = is_installed_state(update);
  const bool blocked = is_blocked(row);
  const bool check_failed =
      row.release_state && std::holds_alternative<backend::ReleaseError>(*row.release_state);
  // These fields hold for every outcome below and must be set before the first early return.
  view.road = ActionRoad::Status;
  view.button_width = view.widths.main;
  view.menu = true;
  view.bidi = world.channel_rtl();

  if (channel) {
    if (no_longer_offered(world, row)) {
      // A withdrawn app that is already installed can still be opened; only a new install is
      // refused.
      if (installed) return open_button(view, row);
      return disabled(view, text::tr("Not supported by this Vakro Launcher version"));
    }
    // Comes before the release, blocked and retry checks, so an app with an installer version gets
    // Open whatever those would say.
    if (installer_version_of(world, row)) return open_button(view, row);
    // Needs a finished check without an error, so a pending or failed check is never shown as a
    // missing platform. A blocked app that isn't unlisted falls through to the blocked reason
    // below.
    if (!installed && row.release_state && !check_failed && !platform_release(row).found) {
      if (std::holds_alternative<backend::Unlisted>(*row.release_state))
        return disabled(view, text::tr("Coming soon"));
      if (!blocked) return disabled(view, platform_unavailable_text());
    }
  }
  if (blocked) {
    if (installed) return open_button(view, row);
    return disabled(view, text::tr("Not available"));
  }
  // Only the signed channel offers Retry, and only for an app that isn't installed. An installed
  // one goes on to the switch and keeps its usual button.
  if (channel && check_failed && !installed) {
    return strong(view, std::string(text::tr("Retry")), effects::CheckNow{},
                  std::string(text::tr("Checks the download channel again.")));
  }
  // Must come before the switch, whose Install requests need a host that can act. Even an
  // installed app gets the download link on such a host.
  if (!host.can_install) return download_link(view, row, update, host);

  const std::string& id = row.id();
  switch (update) {
    case UpdateState::Checking:
      return disabled(view, text::tr("Checking…"));
    case UpdateState::Installable:
      // A kept download changes only the wording and the hover text; the request is the same
      // Install.
      if (row.download_kept) {
        return strong(
            view, std::string(text::tr("Retry install")), backend::Request{backend::requests::Install{id}},
            std::string(text::tr("The download is still here. It's checked again, then installed.")));
      }
      return strong(view, std::string(text::tr("Install")), backend::Request{backend::requests::Install{id}});
    case UpdateState::UpToDate:
    case UpdateState::InstalledUnknown:
      return open_button(view, row);
    case UpdateState::UpdateAvailable: {
      const std::string version = available_version_label(world, row).value_or("");
      // On the signed channel an update opens the review first; elsewhere it is requested
      // directly. Both arms are wrapped in ActionEffect because the conditional needs one common
      // type.
      ActionEffect click = channel ? ActionEffect{effects::OpenReview{}}
                                   : ActionEffect{backend::Request{backend::requests::Install{id}}};
      if (row.download_kept) {
        return strong(
            view, text::fill_placeholders(text::tr("Retry update to {version}"), {{"version", version}}),
            std::move(click),
            std::string(text::tr("The download is still here. It's checked again, then installed.")));
      }
      return strong(view, text::fill_placeholders(text::tr("Update to {v}"), {{"v", version}}),
                    std::move(click));
    }
    case UpdateState::NotAvailable:
      // "Offline" can appear only outside the signed channel, where a failed check has already led
      // to Retry above.
      return disabled(view, check_failed ? text::tr("Offline") : text::tr("Not available"));
    case UpdateState::ComingSoon:
      return disabled(view, text::tr("Coming soon"));
  }
  // Covers a value outside the enumeration, so the view never keeps an empty label on a strong
  // button.
  disabled(view, text::tr("Checking…"));
}

}  // namespace

// Each square costs its side plus one spacing. Width 300 with spacing 8 gives main 258, bar 212
// and resume 216. Width 150 hits every floor (120, 100 and 90), so the parts can then need more
// room than there is.
ActionWidths action_widths(float width, float spacing) {
  const float square = kSquareSide + spacing;
  return {std::max(width - square, kMinMain), std::max(width - 2 * square - kBarGap, kMinBar),
          std::max(width - 2 * square, kMinResume)};
}

ActionHost action_host(const LauncherApp& app) {
  return {app.can_install, app.platform_index, app.platform_variant};
}

ActionView action_view(const ViewContext& world, const AppRow& row, UpdateState update,
                       const ActionHost& host, float width, float spacing) {
  ActionView view;
  view.widths = action_widths(width, spacing);
  if (row.job_phase) {
    job_road(view, row, *row.job_phase);
  } else if (row.download_state.state == 1 && host.can_install && !is_blocked(row)) {
    resume_road(view, row);
  } else {
    status_road(world, view, row, update, host);
  }
  return view;
}

std::string transfer_size_text(std::uint64_t bytes) {
  const auto value = static_cast<double>(bytes);
  if (bytes >= kGiB) return fmt::format("{:.1f} GB", value / static_cast<double>(kGiB));
  // The floor of 1 keeps a transfer that has just begun from reading "0 KB". Rounding happens
  // after the unit is chosen, so a size just under 1 MiB prints as "1024 KB".
  if (bytes < kMiB) return fmt::format("{:.0f} KB", std::max(value / static_cast<double>(kKiB), 1.0));
  return fmt::format("{:.0f} MB", value / static_cast<double>(kMiB));
}

std::string progress_amount_text(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return transfer_size_text(done);
  const std::string done_text = transfer_size_text(done);
  const std::string total_text = transfer_size_text(total);
  return text::fill_placeholders(text::tr("{done} of {total}"), {{"done", done_text}, {"total", total_text}});
}

std::string platform_unavailable_text() {
  return std::string(text::tr("Not available for this platform"));
}

}  // namespace vakro::ui::state
