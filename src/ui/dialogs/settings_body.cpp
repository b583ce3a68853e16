/*
 * Draws the settings page section by section and reports the outcome as one SettingsClick. The
 * controls write into a copy of the settings, which is handed back only when it differs from the
 * original at the end of the pass. Requests that are not plain settings edits, such as the log-in
 * item, automatic updates, a new interface language or the about entry, have their own fields in
 * the click. Labelled controls share settings_row, which remembers the control's height between
 * frames. The background section needs `can_install`, and the Linux one needs that and the Linux
 * platform.
 */
#include "ui/dialogs/settings_body.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/platform_codes.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/dialogs/about_page.h"
#include "ui/dialogs/content_column.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/this_computer.h"
#include "ui/state/settings_body_view.h"
#include "ui/toolkit/fallback_fonts.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/bidi_layout.h"
#include "ui/widgets/menu.h"
#include "ui/widgets/progress_chips.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/toggles.h"
#include "ui/widgets/tooltip.h"
#include "ui/widgets/wrap_row.h"

namespace vakro::ui::dialogs {

namespace {

constexpr float kSectionAbove = 14;
constexpr float kSectionBelow = 6;
constexpr float kLanguageWidth = 180;
constexpr float kScheduleWidth = 150;
constexpr float kKindWidth = 210;
constexpr float kCommunityGap = 6;
constexpr float kSocialStripHeight = 34;
constexpr float kSocialSpacing = 4;
constexpr float kSocialIconSize = 16;
constexpr float kLinkRowGap = 6;

// The side follows the area's layout direction, whereas the direction of the text itself comes
// from `world.right_to_left`. The two are separate inputs, so keep them apart when adding labels.
Align start_align(const Ui& ui) {
  return prefers_rtl(ui) ? Align::Right : Align::Left;
}

// The caption is drawn with a text button whose response is dropped, so clicking it does nothing.
void section(Ui& ui, const state::ViewContext& world, std::string_view caption) {
  ui.add_space(kSectionAbove);
  (void)flat_text_button(ui, text::tr(caption), world.palette().text_faint);
  ui.add_space(kSectionBelow);
}

// A wrapping note at the small size.
void note(Ui& ui, const state::ViewContext& world, std::string_view source, Colour colour) {
  (void)bidi_label(ui, text::tr(source), world.right_to_left, ui.style().font(TextStyle::Small), colour,
                   start_align(ui));
}

// The returned probe holds a reference to the finder, so the finder must outlive it. settings_body
// keeps the probe in a local variable and uses it only during its own call.
state::CjkProbe font_probe(const GuiFrameContext::CjkFontFinder& find_cjk_font) {
  return [&find_cjk_font](const text::Language& language) {
    // A finder that is set replaces the system search completely: when it finds nothing, the
    // answer is false and add_cjk_fallback_font is not tried.
    return find_cjk_font ? find_cjk_font(language).has_value() : add_cjk_fallback_font(language).has_value();
  };
}

// The language list: it edits a copy of the choice, and a changed choice is
// returned with the language it gives, which takes effect once the window
// is drawn, in this pass; a Chinese or Japanese choice without its font
// warns that the interface stays in English.
void language_choice(Ui& ui, const state::ViewContext& world, settings::Settings& edited,
                     const state::CjkProbe& has_font, state::SettingsClick& click) {
  // The list writes to this copy so that the old value is still there to compare with afterwards.
  std::string choice = edited.language;
  settings_row(ui, world, text::tr("Language"), kLanguageWidth, [&](Ui& area) {
    // The labels are built for the language now in use, not for the one being picked.
    const text::Language& current = *world.language;
    (void)combo_box(area, "language", state::language_option_label(choice, current), kLanguageWidth,
                    [&](Ui& list) {
                      (void)selectable_value(list, choice, std::string(state::kAutoLanguage),
                                             state::language_option_label(state::kAutoLanguage, current));
                      // The automatic choice comes first and the known languages follow in the
                      // order of their table.
                      for (const text::Language& language : text::languages()) {
                        (void)selectable_value(list, choice, std::string(language.code),
                                               state::language_option_label(language.code, current));
                      }
                    });
  });
  // Picking the entry that is already chosen leaves `click.language` untouched, so nothing is
  // switched.
  if (choice != edited.language) {
    edited.language = choice;
    // The click keeps the address of the resolved language, so that object has to outlive the
    // click.
    click.language = &state::resolve_language_choice(choice, has_font);
  }
  // This tests the choice after the block above has stored it, so a fresh pick without its font
  // shows the warning in the same frame, and it stays for as long as the choice does.
  if (state::missing_font_warning(edited.language, has_font)) {
    note(ui, world,
         "No font for this language was found on this system, so the interface stays in English. "
         "Installing one (for example Noto Sans CJK) and restarting fixes it.",
         world.palette().warning);
  }
}

void updates_section(Ui& ui, const state::ViewContext& world, const state::LauncherApp& app,
                     settings::Settings& settings, state::SettingsClick& click) {
  section(ui, world, "Updates");
  // The schedule is edited directly in the copy, so a pick shows up as a settings difference and
  // needs no field in the click.
  settings_row(ui, world, text::tr("Check for updates"), kScheduleWidth, [&](Ui& area) {
    (void)combo_box(area, "every", text::tr(state::check_every_label(settings.check_every)), kScheduleWidth,
                    [&](Ui& list) {
                      for (const settings::CheckEvery every : state::check_every_choices()) {
                        (void)selectable_value(list, settings.check_every, every,
                                               text::tr(state::check_every_label(every)));
                      }
                    });
  });
  // Without the ability to install, the automatic option is not drawn, while the two boxes below
  // it remain.
  if (app.can_install) {
    // Left out of the copy: turned on, the apply queues the due updates.
    bool automatic = settings.auto_update;
    // Both directions are reported, since the value sent is the box's new state. The copy keeps
    // the old `auto_update`, so this toggle alone does not make the settings count as changed.
    if (check_box(ui, automatic, text::tr("Automatically download and install updates")).changed) {
      click.auto_update = automatic;
    }
  }
  (void)check_box(ui, settings.notify, text::tr("Notify me when an installed app has an update"));
  (void)check_box(ui, settings.prereleases, text::tr("Include pre-releases (betas and release candidates)"));
}

// The chooser decides both which kinds are offered and how they are worded. An empty `chosen` is
// passed to the label function like any kind, so "no choice" has a label of its own. The pick is
// left in `chosen` for the caller to store.
void package_kind_list(Ui& area, std::string_view id, state::KindChooser chooser,
                       std::optional<model::PackageKind>& chosen) {
  (void)combo_box(area, id, text::tr(state::package_kind_label(chosen, chooser)), kKindWidth, [&](Ui& list) {
    for (const std::optional<model::PackageKind> kind : state::chooser_kinds(chooser)) {
      (void)selectable_value(list, chosen, kind, text::tr(state::package_kind_label(kind, chooser)));
    }
  });
}

void linux_section(Ui& ui, const state::ViewContext& world, settings::Settings& edited) {
  section(ui, world, "Installing on Linux");
  // The list edits this optional value, not the settings; keep_first_kind below carries it back.
  std::optional<model::PackageKind> chosen = state::chosen_kind(edited);
  const Visuals& visuals = ui.style().visuals;
  // The two branches differ in the kinds offered, the area's id and the note; storing the result
  // is common to both.
  if (world.signed_channel()) {
    settings_row(ui, world, text::tr("Install new apps as"), kKindWidth, [&](Ui& area) {
      package_kind_list(area, "vakro-package-kind", state::KindChooser::PerUser, chosen);
    });
    note(ui, world,
         "System packages require administrator authorization. Updates retain the installed package format.",
         tone_colour(visuals, LabelTone::Normal));
  } else {
    settings_row(ui, world, text::tr("Install new apps as"), kKindWidth,
                 [&](Ui& area) { package_kind_list(area, "kind", state::KindChooser::System, chosen); });
    note(ui, world, "Updates always use the format an app was installed with.", world.palette().text_muted);
  }
  // This runs every frame, not only after a pick. With an untouched list it must leave the
  // settings equal to what they were, or settings_body would report a change on every pass.
  state::keep_first_kind(edited, chosen);
}

// Which rows appear depends on the shell: a row is left out when its hook says the feature is
// missing. The first two boxes edit the settings copy, while the log-in item goes out through the
// click.
void background_section(Ui& ui, const state::ViewContext& world, settings::Settings& edited,
                        const state::ShellHooks& hooks, state::SettingsClick& click) {
  section(ui, world, "Running in the background");
  if (hooks.has_tray()) {
    (void)check_box(ui, edited.close_to_tray, text::tr("Keep running in the tray when the window is closed"));
  }
  if (hooks.can_show_on_current_desktop()) {
    const Response response =
        check_box(ui, edited.show_on_current_desktop, text::tr("Show the window on the current desktop"));
    show_tooltip(response,
                 text::tr("When on, opening the launcher from the menu bar brings its window to the desktop "
                          "you're on. When off, macOS switches you to the desktop the window was on."));
  }
  // The shell's answer is read every frame, so a refused change shows the
  // real state again in the next one.
  if (const std::optional<bool> autostart = hooks.autostart_enabled()) {
    // The box edits a throwaway copy of the shell's answer. An empty answer hides the row, whereas
    // false shows it unticked.
    bool on = *autostart;
    if (check_box(ui, on, text::tr("Start Vakro Launcher when I log in")).changed) click.autostart = on;
  }
}

void community_section(Ui& ui, const state::ViewContext& world) {
  section(ui, world, "Community");
  (void)bidi_label(ui, text::tr("Questions, ideas and news from the Vakro team"), world.right_to_left,
                   ui.style().font(TextStyle::Body), world.palette().text_muted, start_align(ui));
  ui.add_space(kCommunityGap);
  // The brand record supplies both the text buttons and the icon strip, so the two follow the same
  // brand.
  const catalog::Brand& brand = world.record();
  {
    // The braces end this row's lifetime before the remaining space is read for the icon strip.
    WrapRow row(ui, prefers_rtl(ui), kPrimaryButtonHeight, "community-links", kLinkRowGap);
    for (const state::CommunityButton& button : state::community_buttons(brand)) {
      row.item([&](Ui& item) {
        const Response response = primary_button(item, text::tr(button.label),
                                                 button.strong ? ButtonKind::Primary : ButtonKind::Secondary);
        // The tooltip shows where the button leads before it is clicked.
        show_tooltip(response, button.url);
        if (response.clicked) (void)open_link(item.context(), button.url);
      });
    }
  }
  // Only links that have an icon count towards the strip's width; a name without one would
  // otherwise leave a blank stretch and shift the strip in a right-to-left layout.
  const std::size_t icons = static_cast<std::size_t>(
      std::count_if(brand.social_links.begin(), brand.social_links.end(),
                    [](const catalog::SocialLink& link) { return social_icon(link.name).has_value(); }));
  const float width = state::social_strip_width(icons);
  const Rect available = ui.available_rect();
  // The strip is placed by hand at the side where reading starts. With space from 0 to 400 and a
  // width of 100, it begins at 300 in a right-to-left layout and at 0 otherwise.
  const float left = prefers_rtl(ui) ? available.max.x - width : available.min.x;
  const Rect strip_rect = Rect::from_min_size({left, available.min.y}, {width, kSocialStripHeight});
  Ui strip = ui.child(strip_rect, Direction::LeftToRight, "social-links");
  // The strip takes over the parent's clip, so icons scrolled out of view are not painted beyond
  // it.
  strip.set_clip_rect(ui.clip_rect());
  strip.set_rtl(false);  // the icons keep their order in either direction
  strip.set_layout({CrossAlign::Center, kSocialSpacing});
  social_links_row(strip, kSocialIconSize, brand.social_links);
  // The strip was positioned outside the parent's own flow, so its space is claimed here; without
  // this the next section would be drawn over it.
  ui.allocate_rect(strip_rect, Sense::hover());
}

void appearance_section(Ui& ui, const state::ViewContext& world, settings::Settings& edited) {
  section(ui, world, "Appearance");
  const bool rtl = prefers_rtl(ui);
  std::vector<SegmentChip> chips;
  // Chips are identified by key and not by position, so the order may differ between reading
  // directions without changing what a click selects.
  for (const std::uint8_t key : state::theme_segment_order(rtl)) {
    const auto choice = static_cast<settings::ThemeChoice>(key);
    // Whatever is neither System nor Dark is labelled "Light", so a new theme value would need its
    // own case here.
    const std::string_view label = choice == settings::ThemeChoice::System ? "Match system"
                                   : choice == settings::ThemeChoice::Dark ? "Dark"
                                                                           : "Light";
    SegmentChip chip;
    chip.key = key;
    chip.label = std::string(text::tr(label));
    chip.count_tone = 2;  // no count
    chips.push_back(std::move(chip));
  }
  Ui row = control_row(ui, rtl, "theme");
  // The chips work on the number behind the theme, which is the same number used as the chip's key
  // above.
  auto selected = static_cast<std::uint8_t>(edited.theme);
  bool changed = false;
  segmented_chips(row, chips, selected, changed);
  reserve_row(ui, row);
  // Stored only on a reported change, so merely drawing the chips leaves the copy as it was.
  if (changed) edited.theme = static_cast<settings::ThemeChoice>(selected);
}

}  // namespace

// The label's width is measured before anything is placed, because that decides between two
// layouts: stacked, or one row with the control at the far edge. `control` is called exactly once
// in either case, with the area it should fill. `control_width` serves only the fit test; it does
// not size the control.
void settings_row(Ui& ui, const state::ViewContext& world, std::string_view label, float control_width,
                  const std::function<void(Ui&)>& control) {
  const bool rtl_text = world.right_to_left;
  const FontId font = ui.style().font(TextStyle::Body);
  const float label_width = layout_bidi_text(ui.context(), label, rtl_text, font).width;
  const bool rtl = prefers_rtl(ui);
  // With a 200 wide label, a 180 wide control and a gap of 8, the sum is 388: it stacks in 380 of
  // available width and shares the row in 388, as an exact fit still counts.
  if (label_width + control_width + ui.style().spacing.item_spacing.x > ui.available_size().x) {
    (void)bidi_label(ui, label, rtl_text, font, LabelTone::Normal, start_align(ui));
    // Here the control goes straight into the caller's area, and the remembered height is neither
    // read nor updated.
    control(ui);
    return;
  }
  // The row is as high as its control was last frame, so that the label
  // shares the control's centre line.
  GuiContext& context = ui.context();
  // The memory is keyed by the label within this area, so two rows with the same label in one area
  // would share a height. A row seen for the first time starts at 0.
  float& control_height = context.memory<float>(ui.make_id(label).with("control-height"), 0.0f);
  Ui row = control_row(ui, rtl, label, control_height);
  (void)bidi_label(row, label, rtl_text, font, LabelTone::Normal, rtl ? Align::Right : Align::Left);
  // The control at the row's far edge, whichever way it reads.
  Ui rest = row.child(row.available_rect(), rtl ? Direction::LeftToRight : Direction::RightToLeft, "control");
  rest.set_clip_rect(row.clip_rect());
  rest.set_layout({CrossAlign::Center, std::nullopt});
  control(rest);
  // A control that placed nothing claims no space and leaves the remembered height alone.
  if (rest.placed_any()) {
    row.allocate_rect(rest.min_rect(), Sense::hover());
    const float height = rest.min_rect().height();
    // A repaint is asked for only when the height changed, so the row settles. A new row with a
    // control 24 high stores 24 and repaints; the next frame finds 24 again and stops.
    if (height != control_height) {
      control_height = height;
      context.request_repaint();
    }
  }
  reserve_row(ui, row);
}

state::SettingsClick settings_body(Ui& ui, const state::ViewContext& world, const state::LauncherApp& app,
                                   const state::ShellHooks& hooks,
                                   const GuiFrameContext::CjkFontFinder& find_cjk_font) {
  state::SettingsClick click;
  // Sections draw from this copy, so an edit made in one section is visible to those drawn after
  // it in the same frame.
  settings::Settings edited = app.settings;
  const state::CjkProbe has_font = font_probe(find_cjk_font);
  language_choice(ui, world, edited, has_font, click);
  updates_section(ui, world, app, edited, click);
  if (app.can_install && app.platform_index == model::PlatformOs::Linux) linux_section(ui, world, edited);
  if (app.can_install) background_section(ui, world, edited, hooks, click);
  community_section(ui, world);
  appearance_section(ui, world, edited);
  if (world.signed_channel()) {
    draw_this_computer(ui, world, app);
    if (draw_about_entry(ui, world)) click.about = true;
  }
  // The whole structure is compared, so a value changed and changed back within the pass reports
  // nothing. When nothing differs, `click.settings` keeps its default.
  if (edited != app.settings) click.settings = std::move(edited);
  return click;
}

}  // namespace vakro::ui::dialogs
