/*
 * Draws the launcher's banners and prepares the texts, sizes and colours they show. Banners that
 * offer choices return an optional BannerClick, to be carried out by the caller once drawing is
 * over; links open at once, and a dismissed notice is written straight into the caller's
 * collection. The update banner comes in a full and a compact form, and in both
 * app.launcher_operation decides whether the offer or the progress is shown.
 */
#include "ui/frame/banners.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include <fmt/format.h>

#include "catalog/code_host_release.h"
#include "catalog/launcher_identity.h"
#include "catalog/va_version.h"
#include "text/bilingual_text.h"
#include "text/format.h"
#include "text/translate.h"
#include "ui/state/launcher_update_view.h"
#include "ui/state/poll.h"
#include "ui/state/status_texts.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/progress_chips.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/tooltip.h"
#include "ui/widgets/wrap_row.h"

namespace vakro::ui::frame {
namespace {

namespace progress = backend::progress;
using state::BannerClick;

constexpr float kRowHeight = 30.0f;
constexpr float kBannerButtonHeight = 28.0f;
constexpr float kRowGap = 6.0f;
constexpr float kTextGap = 2.0f;
// Alpha values out of 255: about 10% for the fill on a dark theme, 7% on a light one, and 60% for
// the stroke on both.
constexpr std::uint8_t kDarkTint = 26;
constexpr std::uint8_t kLightTint = 18;
constexpr std::uint8_t kStrokeTint = 153;
// Each unit is 1024 of the one before, although the labels in launcher_size_text read KB, MB and
// GB.
constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = kKiB * 1024;
constexpr std::uint64_t kGiB = kMiB * 1024;

FontId proportional(float size) {
  return {size, FontFamily::proportional()};
}

Align reading_align(bool rtl) {
  return rtl ? Align::Right : Align::Left;
}

// Gives the colour in premultiplied form, each channel already scaled by the alpha: a byte of 200
// at alpha 153 becomes 200 * 153 / 255 = 120.
Colour tint(Colour colour, std::uint8_t alpha) {
  auto scale = [alpha](std::uint8_t byte) {
    return static_cast<std::uint8_t>(std::lround(static_cast<double>(byte) * alpha / 255.0));
  };
  return {scale(colour.r), scale(colour.g), scale(colour.b), alpha};
}

// A top-down block whose items stand at its right edge when `right`.
Ui block_in(Ui& parent, bool right, std::string_view id) {
  Ui block = parent.child(parent.available_rect(), Direction::TopDown, id);
  block.set_clip_rect(parent.clip_rect());
  set_area_layout(block, {right ? CrossAlign::End : CrossAlign::Start, std::nullopt});
  return block;
}

// Claims the height the child used but the parent's whole width. A child covering x 300 to 500 and
// y 10 to 50 in a parent from 0 to 600 takes 0 to 600 by 10 to 50, so a block at the right edge
// still counts as a full line. A child that placed nothing takes no space.
void reserve(Ui& parent, const Ui& child) {
  if (!child.placed_any()) return;
  const Rect covered = child.min_rect();
  const Rect full_width{{parent.max_rect().min.x, covered.min.y}, {parent.max_rect().max.x, covered.max.y}};
  parent.allocate_rect(full_width, Sense::hover());
}

// Takes the untranslated text and translates it here, so callers must not pass it through text::tr
// first.
Response banner_button(Ui& ui, std::string_view text, bool rtl) {
  return bidi_button(ui, text::tr(text), rtl, BidiButtonKind::Standard, 0, kBannerButtonHeight);
}

// Kept untranslated and passed through text::tr at each use, so that both update banners follow
// the language of the moment.
const char* const kUpdateAndRestartTip = "Downloads the new version, replaces this one and opens it again";

void update_pill(Ui& ui, Colour accent) {
  tag_label(ui, text::tr("Update"), accent, Colour::white());
}

// Serves both kinds of dismissed collection: Keys is the container, and `dismiss` knows how to add
// a key to it. The buttons are laid out first, from the right, because the width left for the
// texts is known only once they are placed.
template <typename Keys>
void draw_notice(Ui& ui, const state::ViewContext& world, Keys& dismissed, const state::Notice& notice,
                 Colour title, Colour body, const std::function<void(Keys&, const std::string&)>& dismiss) {
  const ThemePalette& p = world.palette();
  Frame frame;
  frame.inner_margin = {14, 14, 10, 10};
  frame.fill = p.surface;
  frame.stroke = {1.0f, p.border};
  show_frame(ui, frame, "vakro-notice-" + notice.key, [&](Ui& inside) {
    const Rect area = inside.available_rect();
    // The close button keeps the right end in every language.
    Ui row = inside.child(area, Direction::RightToLeft, "vakro-notice-row");
    row.set_clip_rect(inside.clip_rect());
    // The key is added at once, in the middle of the frame; the notice itself is still drawn to
    // its end.
    if (square_icon_button(row, true, text::tr("Dismiss")).clicked) dismiss(dismissed, notice.key);
    if (notice.link) link_button(row, text::tr("Learn more"), *notice.link);
    const bool arabic = world.right_to_left;
    // Runs from the left edge to where the button row stopped. With an area from 0 to 600 and
    // buttons reaching down to 480, the texts get 0 to 480; max keeps the width from turning
    // negative when the buttons fill the whole area.
    const Rect rest{area.min, {std::max(area.min.x, row.cursor().x), area.max.y}};
    Ui texts = inside.child(rest, Direction::TopDown, "vakro-notice-texts");
    texts.set_clip_rect(inside.clip_rect());
    set_area_layout(texts, {CrossAlign::Start, kTextGap});
    // Title and body each take the direction of their own first line, as label_lines reports it,
    // so the two may be aligned to different sides. A text without lines counts as left to right.
    const auto draw_text = [&](std::string_view shown, const FontId& font, Colour colour) {
      const std::vector<LabelLine> lines = label_lines(shown, arabic);
      const bool rtl = !lines.empty() && lines.front().rtl;
      bidi_label(texts, shown, rtl, font, colour, reading_align(rtl));
    };
    const FontId body_font = inside.style().font(TextStyle::Body);
    draw_text(notice.title, {body_font.size, FontFamily::named("semibold")}, title);
    draw_text(notice.body, body_font, body);
    // Covers whichever of the two parts is taller. If neither placed anything, the rectangle stays
    // Rect::nothing(), the test below fails and no space is claimed.
    Rect covered = row.placed_any() ? row.min_rect() : Rect::nothing();
    if (texts.placed_any()) covered = covered.unite(texts.min_rect());
    if (covered.min.y <= covered.max.y)
      inside.allocate_rect(Rect{{area.min.x, area.min.y}, {area.max.x, covered.max.y}}, Sense::hover());
  });
}

}  // namespace

// Keeps the given order and skips dismissed notices before they count towards the limit, so
// dismissing one lets the next in line move up.
std::vector<state::Notice> announcements_to_show(const std::vector<state::Notice>& announcements,
                                                 const std::set<std::string>& dismissed) {
  std::vector<state::Notice> shown;
  for (const state::Notice& notice : announcements) {
    if (shown.size() == kMaxAnnouncementBanners) break;
    if (!dismissed.contains(notice.key)) shown.push_back(notice);
  }
  return shown;
}

// The fill is stronger on a dark theme; the stroke is the same on both.
Frame tinted_banner_frame(Colour colour, bool dark) {
  Frame frame;
  frame.inner_margin = {16, 16, 10, 10};
  frame.fill = tint(colour, dark ? kDarkTint : kLightTint);
  frame.stroke = {1.0f, tint(colour, kStrokeTint)};
  return frame;
}

Frame unsigned_channel_frame() {
  Frame frame;
  frame.inner_margin = {20, 20, 8, 8};
  frame.fill = kUnsignedChannelFill;
  return frame;
}

// The unit is chosen from the exact byte count, before rounding: 1,048,575 bytes show as "1024
// KB", one byte more as "1 MB". Anything below one kilobyte, zero included, shows as "1 KB", and
// only gigabytes get a decimal, as in "1.5 GB".
std::string launcher_size_text(std::uint64_t bytes) {
  const auto value = static_cast<double>(bytes);
  if (bytes < kMiB) return fmt::format("{:.0f} KB", std::max(1.0, value / kKiB));
  if (bytes < kGiB) return fmt::format("{:.0f} MB", value / kMiB);
  return fmt::format("{:.1f} GB", value / kGiB);
}

// Turns the state of the running update into a text, a fraction and whether it can be cancelled.
// No fraction means that the progress is unknown. Waiting is the only state that sets
// `cancellable`, so both banners offer their cancel button only then.
LauncherProgressView launcher_progress_view(const state::InstallProgress& job) {
  const auto indeterminate = [](std::string_view text) {
    return LauncherProgressView{std::string(text::tr(text)), std::nullopt, false};
  };
  if (const auto* downloading = std::get_if<progress::Downloading>(&job)) {
    // A total of zero means there is no size to measure against; leaving here also keeps the
    // division below from dividing by zero. With 50 MB of 200 MB received, the fraction is 0.25.
    if (downloading->total == 0) return indeterminate("Downloading…");
    const std::string done = launcher_size_text(downloading->received);
    const std::string total = launcher_size_text(downloading->total);
    return {text::fill_placeholders(text::tr("Downloading {done} of {total}"),
                                    {{"done", done}, {"total", total}}),
            static_cast<float>(downloading->received) / static_cast<float>(downloading->total), false};
  }
  // A reconnect looks like a download of unknown size, not like a failure.
  if (std::holds_alternative<progress::Reconnecting>(job)) return indeterminate("Downloading…");
  if (std::holds_alternative<progress::Verifying>(job)) return indeterminate("Verifying…");
  if (std::holds_alternative<progress::Waiting>(job)) {
    LauncherProgressView view = indeterminate("Waiting for other installs…");
    view.cancellable = true;
    return view;
  }
  if (const auto* approval = std::get_if<progress::AwaitingApproval>(&job)) {
    if (approval->reason == backend::ElevationReason::RemoveAllUsersCopy)
      return indeterminate("Approve removing the old copy for all users…");
    return indeterminate("Waiting for administrator approval…");
  }
  // Every state not handled above ends here, so one added later shows this text until it gets a
  // branch of its own.
  return indeterminate("Installing, then restarting…");
}

// A report without a version names the launcher itself as the target. The test is for an absent
// code, not for zero: a code of 0 would be shown.
std::string self_update_failure_title(const backend::events::SelfUpdateFailed& report) {
  const std::string target = report.version.value_or("Vakro Launcher");
  if (!report.code)
    return text::fill_placeholders(text::tr("Update to {target} failed"), {{"target", target}});
  const std::string code = fmt::format("{}", *report.code);
  return text::fill_placeholders(text::tr("Update to {target} failed (Windows Installer code {code})"),
                                 {{"target", target}, {"code", code}});
}

std::string launcher_download_url(const state::ViewContext& world, const state::LauncherApp& app,
                                  const catalog::Release& update) {
  const std::optional<std::size_t> build = state::launcher_builds_of(world, app, update).install;
  // The index is checked against the assets before use; with no matching build, or an index beyond
  // the list, the link leads to the release's page instead of a file.
  if (build && *build < update.assets.size()) return update.assets[*build].url;
  return update.html_url;
}

std::string launcher_version_change_text(const state::ViewContext& world, std::string_view current,
                                         const catalog::Release& update) {
  std::string shown = text::short_version_label(world.record().launcher, update);
  // A short label that merely equals the release's version text is replaced by its display form; a
  // label that differs is shown as it is.
  if (shown == catalog::version_text(update)) shown = catalog::display_build_version(shown);
  return fmt::format("{} \u2192 {}", current, shown);
}

// Draws the two texts only. They are white in every theme and so rely on a dark enough fill behind
// them, which unsigned_channel_frame supplies and this function does not apply.
void draw_unsigned_channel_banner(Ui& ui, const state::ViewContext& world) {
  const bool arabic = world.right_to_left;
  Ui block = block_in(ui, arabic, "vakro-unsigned-channel");
  bidi_label(block, text::tr("Unsigned test channel"), arabic, proportional(15), Colour::white(),
             reading_align(arabic));
  bidi_label(block,
             text::tr("Signature checks are bypassed for local testing. Do not use this channel for normal "
                      "installs."),
             arabic, proportional(12), Colour::white(), reading_align(arabic));
  reserve(ui, block);
}

std::optional<BannerClick> draw_self_update_failure_banner(Ui& ui, const state::ViewContext& world,
                                                           const state::LauncherApp& app) {
  // This early return is what allows the callback below to dereference the failure without a test
  // of its own.
  if (!app.self_update_failure) return std::nullopt;
  const bool arabic = world.right_to_left;
  const ThemePalette& p = world.palette();
  std::optional<BannerClick> clicked;
  show_frame(ui, tinted_banner_frame(p.danger, p.dark), "vakro-self-update-failure", [&](Ui& inside) {
    const backend::events::SelfUpdateFailed& report = *app.self_update_failure;
    Ui block = block_in(inside, arabic, "vakro-self-update-failure-texts");
    bidi_label(block, self_update_failure_title(report), arabic, proportional(14), LabelTone::Strong,
               reading_align(arabic));
    // multiline_bidi_label takes no direction as an argument, so the block must be set before the
    // call.
    block.set_rtl(arabic);
    multiline_bidi_label(block, text::pick_language_half(report.text, world.code()), proportional(12),
                         LabelTone::Normal);
    // The texts must be claimed before the button row is created, or the row would start at the
    // top of the banner, over them.
    reserve(inside, block);
    inside.add_space(kRowGap);
    WrapRow row(inside, arabic, kRowHeight, "vakro-self-update-failure-buttons", kRowGap);
    row.item([&](Ui& line) {
      const Response response = banner_button(line, "Install manually", arabic);
      show_tooltip(response, text::tr("Opens the downloaded, verified installer, or shows it in its folder"));
      if (response.clicked) clicked = BannerClick::InstallManually;
    });
    row.item([&](Ui& line) {
      // The button is drawn whatever was clicked before; "Install manually" wins if both report a
      // click.
      if (banner_button(line, "Dismiss", arabic).clicked && !clicked) clicked = BannerClick::DismissFailure;
    });
  });
  return clicked;
}

// Draws a title row with the version change and, below it, a row of actions. While an operation
// runs, the second row holds the progress in place of the offer, so the update can be neither
// started again nor dismissed from here.
std::optional<BannerClick> draw_launcher_update_banner(Ui& ui, const state::ViewContext& world,
                                                       const state::LauncherApp& app,
                                                       const catalog::Release& update) {
  const ThemePalette& p = world.palette();
  const Colour accent = p.accent;
  const bool right_to_left = world.right_to_left;
  const std::string current = state::running_launcher_version();
  std::optional<BannerClick> action;
  show_frame(ui, tinted_banner_frame(accent, p.dark), "vakro-launcher-update", [&](Ui& inside) {
    {
      // The inner scope ends this row's lifetime before the gap and the second row are laid out.
      WrapRow row(inside, right_to_left, kRowHeight, "vakro-launcher-update-title", kRowGap);
      row.item([&](Ui& line) { update_pill(line, accent); });
      row.item([&](Ui& line) {
        bidi_label(line, text::tr("Vakro Launcher update"), right_to_left, proportional(14),
                   LabelTone::Strong, reading_align(right_to_left));
      });
      row.item([&](Ui& line) {
        // The versions and the arrow between them read from left to right in every language, old
        // before new; only the alignment follows the language.
        bidi_label(line, launcher_version_change_text(world, current, update), false, proportional(14),
                   LabelTone::Normal, reading_align(right_to_left));
      });
    }
    inside.add_space(kRowGap);
    WrapRow row(inside, right_to_left, kRowHeight, "vakro-launcher-update-actions", kRowGap);
    if (app.launcher_operation) {
      const LauncherProgressView view = launcher_progress_view(*app.launcher_operation);
      row.item(
          [&](Ui& line) { progress_bar(line, view.fraction, view.text, accent, kLauncherProgressWidth); });
      if (view.cancellable) {
        row.item([&](Ui& line) {
          if (banner_button(line, "Cancel update", right_to_left).clicked)
            action = BannerClick::CancelLauncherUpdate;
        });
      }
      // Leaves the callback, not the function: a click on "Cancel update" is still returned below.
      return;
    }
    // Only an update the launcher can carry out itself becomes a BannerClick. Otherwise the button
    // opens the download link during drawing, and the caller gets no click for it.
    if (app.can_self_update) {
      row.item([&](Ui& line) {
        const Response response = banner_button(line, "Update and restart", right_to_left);
        show_tooltip(response, text::tr(kUpdateAndRestartTip));
        if (response.clicked) action = BannerClick::SelfUpdate;
      });
    } else {
      row.item([&](Ui& line) {
        if (banner_button(line, "Download", right_to_left).clicked)
          open_link(line.context(), launcher_download_url(world, app, update));
      });
    }
    row.item([&](Ui& line) { link_button(line, text::tr("What's new"), update.html_url); });
    row.item([&](Ui& line) {
      if (banner_button(line, "Dismiss", right_to_left).clicked) action = BannerClick::DismissLauncherUpdate;
    });
  });
  // Carried out after drawing: `update` may be the very release a dismissal clears.
  return action;
}

// The same choices in a single row. The actions are placed first, from the right edge inwards, and
// the offer's text gets what they leave. The sides are not swapped for right-to-left languages.
std::optional<BannerClick> draw_launcher_update_banner_compact(Ui& ui, const state::ViewContext& world,
                                                               const state::LauncherApp& app,
                                                               const catalog::Release& update) {
  const ThemePalette& p = world.palette();
  std::optional<BannerClick> action;
  show_frame(ui, tinted_banner_frame(p.accent, p.dark), "vakro-launcher-update-compact", [&](Ui& inside) {
    const Rect area = inside.available_rect();
    const Rect row_rect = Rect::from_min_size(area.min, {area.width(), kSquareButtonSide});
    Ui right = inside.child(row_rect, Direction::RightToLeft, "vakro-launcher-update-compact-actions");
    right.set_clip_rect(inside.clip_rect());
    set_area_layout(right, {CrossAlign::Center, std::nullopt});
    if (app.launcher_operation) {
      const LauncherProgressView view = launcher_progress_view(*app.launcher_operation);
      // Drawn before the progress bar, the button takes the right edge; without it the bar moves
      // there.
      if (view.cancellable) {
        const Response response = square_icon_button(right, true, text::tr("Cancel update"));
        show_tooltip(response, text::tr("Stop waiting; the update can be started again later"));
        if (response.clicked) action = BannerClick::CancelLauncherUpdate;
      }
      progress_bar(right, view.fraction, view.text, p.accent, kLauncherProgressWidth);
    } else {
      if (square_icon_button(right, true, text::tr("Dismiss")).clicked)
        action = BannerClick::DismissLauncherUpdate;
      if (app.can_self_update) {
        const Response response = primary_button(right, text::tr("Update and restart"), ButtonKind::Primary);
        show_tooltip(response, text::tr(kUpdateAndRestartTip));
        if (response.clicked) action = BannerClick::SelfUpdate;
      } else if (primary_button(right, text::tr("Download"), ButtonKind::Primary).clicked) {
        open_link(right.context(), launcher_download_url(world, app, update));
      }
      right.add_space(8);
      link_button(right, text::tr("What's new"), update.html_url);
    }
    // The actions' cursor marks where the free space ends; max gives an empty rectangle, not an
    // inverted one, when they use up the row.
    const Rect left_rect{row_rect.min, {std::max(row_rect.min.x, right.cursor().x), row_rect.max.y}};
    Ui left = inside.child(left_rect, Direction::LeftToRight, "vakro-launcher-update-compact-offer");
    left.set_clip_rect(inside.clip_rect());
    set_area_layout(left, {CrossAlign::Center, 4.0f});
    update_pill(left, p.accent);
    const std::string line = text::fill_placeholders(text::tr("Vakro Launcher {version} is available."),
                                                     {{"version", catalog::version_text(update)}});
    bidi_label(left, line, false, {14, FontFamily::named("medium")}, LabelTone::Strong, Align::Left);
    // Starts from the row itself, so the banner is at least one button high, and grows if either
    // side turned out taller.
    Rect covered = row_rect;
    if (right.placed_any()) covered = covered.unite(right.min_rect());
    if (left.placed_any()) covered = covered.unite(left.min_rect());
    inside.allocate_rect(Rect{area.min, {area.max.x, covered.max.y}}, Sense::hover());
  });
  return action;
}

// For dismissed keys kept in a vector: a key is appended only if it is not yet there, so repeated
// dismissals add no duplicates and the order of dismissal is kept.
void draw_notice_banner(Ui& ui, const state::ViewContext& world, std::vector<std::string>& dismissed_notices,
                        const state::Notice& notice, Colour title, Colour body) {
  draw_notice<std::vector<std::string>>(ui, world, dismissed_notices, notice, title, body,
                                        [](std::vector<std::string>& keys, const std::string& key) {
                                          if (std::ranges::find(keys, key) == keys.end()) keys.push_back(key);
                                        });
}

// For dismissed keys kept in a set, where inserting a key already present changes nothing and no
// search is needed.
void draw_notice_banner(Ui& ui, const state::ViewContext& world, std::set<std::string>& dismissed_notices,
                        const state::Notice& notice, Colour title, Colour body) {
  draw_notice<std::set<std::string>>(
      ui, world, dismissed_notices, notice, title, body,
      [](std::set<std::string>& keys, const std::string& key) { keys.insert(key); });
}

}  // namespace vakro::ui::frame
