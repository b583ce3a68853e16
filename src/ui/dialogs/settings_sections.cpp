/*
 * Draws the settings sections in a fixed order and gathers what they ask for in one SettingsClick.
 * A Sections value carries the drawing area, reading direction and font, so the section functions
 * need little beyond the settings they edit. Choices are chips that store a value in a copy of the
 * settings; buttons such as those for the cache or a new repository fill fields of the click
 * instead. The repository list is drawn from a snapshot and edited after its last group. The copy
 * is returned only if it ends up different from the original.
 */
#include "ui/dialogs/settings_sections.h"

#include <array>
#include <string>
#include <utility>

#include "backend/messages.h"
#include "settings/repository_list.h"
#include "text/format.h"
#include "text/translate.h"
#include "ui/dialogs/about_page.h"
#include "ui/dialogs/content_column.h"
#include "ui/dialogs/repository_group.h"
#include "ui/dialogs/this_computer.h"
#include "ui/state/repository_view.h"
#include "ui/state/settings_view.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/bidi_layout.h"
#include "ui/widgets/number_field.h"
#include "ui/widgets/toggles.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui::dialogs {
namespace {

namespace requests = backend::requests;

constexpr float kSettingsSectionGap = 12;
constexpr float kSettingsButtonHeight = 28;
constexpr float kSettingsCacheButtonHeight = 32;
constexpr float kCacheOpenWidth = 90;
constexpr float kCacheClearWidth = 130;

// What every section shares: the pass's context, the reading direction and the body font.
struct Sections {
  // Both references must outlive the Sections value, which is meant for a single pass. The methods
  // can be const and still draw, because constness does not reach through a reference.
  Ui& ui;
  const state::ViewContext& world;
  bool is_arabic;
  FontId body;

  Align align() const { return is_arabic ? Align::Right : Align::Left; }
  void line(std::string_view text, LabelTone tone = LabelTone::Normal) const {
    (void)bidi_label(ui, text, is_arabic, body, tone, align());
  }
  void heading(std::string_view title) const { line(text::tr(title)); }
  Ui row(std::string_view id, float min_height = 0) const {
    return control_row(ui, is_arabic, id, min_height);
  }
  // The box toggles the field; the text beside it only names it.
  void toggle(bool& field, std::string_view title) const {
    const std::string_view text = text::tr(title);
    // The untranslated title serves as the row's id, so the id stays the same when the language
    // changes.
    Ui strip = row(title);
    (void)check_box_unlabelled(strip, field, text);
    (void)bidi_label(strip, text, is_arabic, body, LabelTone::Normal, align());
    reserve_row(ui, strip);
  }
};

// A choice of a row of chips: drawn selected when it holds the field's
// value; a click on one that is not selected stores its value.
Response chip(Ui& ui, bool selected, std::string_view text, bool rtl) {
  // The chip is sized from its laid-out text, then space is claimed, and only then is it painted,
  // since the colours depend on the response. The chip changes no value itself; the caller acts on
  // the returned click.
  const Style& style = ui.style();
  const BidiLayout layout = layout_bidi_text(ui.context(), text, rtl, style.font(TextStyle::Button));
  const Vec2 size = bidi_button_size({layout.width, layout.height}, style.spacing, 0, 0);
  const auto [rect, response] = allocate_widget(ui, size, Sense::clicks(), text);
  const Visuals& visuals = style.visuals;
  // The order matters: a disabled chip never looks pressed or hovered, and a held one shows as
  // active even though the pointer is usually over it too.
  const WidgetVisuals& look = !response.enabled  ? visuals.noninteractive
                              : response.held    ? visuals.active
                              : response.hovered ? visuals.hovered
                                                 : visuals.inactive;
  const Painter painter = ui.painter();
  // Being selected replaces the fill, the outline and the text colour, while the rounding still
  // comes from the current state.
  const Colour fill = selected ? visuals.selection.bg_fill : look.weak_bg_fill;
  painter.rect_filled(rect, look.rounding, fill);
  response.focus_fill(fill);
  painter.rect_stroke(rect, look.rounding, selected ? visuals.selection.stroke : look.bg_stroke);
  // The text box is centred by stepping back half its size from the chip's centre. In a 60 by 28
  // chip at the origin, a 40 by 16 text starts at (10, 6).
  const Vec2 layout_size{layout.width, layout.height};
  paint_bidi_layout(layout, painter, Rect::from_min_size(rect.center() - layout_size * 0.5f, layout_size),
                    Align::Center,
                    selected ? tone_colour(visuals, LabelTone::Strong) : look.fg_stroke.colour);
  describe(response, WidgetType::Button, std::string(text), response.enabled, selected);
  return response;
}

// The field and the value must deduce the same T, so a caller passing a literal for a string field
// has to name the type. A click on the chip already chosen writes nothing.
template <typename T>
void chip_value(Ui& ui, T& field, T value, std::string_view text, bool rtl) {
  if (chip(ui, field == value, text, rtl).clicked && field != value) field = value;
}

// `content` in an area of `row` whose widgets are enabled only when `enabled`.
template <typename Draw>
void area_enabled(Ui& row, bool enabled, std::string_view id, Draw&& content) {
  // The child copies the row's direction, clip and layout, so its widgets sit as if they had been
  // placed in the row directly. Using a child leaves the row's own enabled state untouched for the
  // widgets that follow.
  Ui area = row.child(row.available_rect(), row.direction(), id);
  area.set_clip_rect(row.clip_rect());
  area.set_layout(row.layout());
  // An area inside a disabled row stays disabled whatever the caller passes.
  area.set_enabled(enabled && row.enabled());
  content(area);
  // Claiming the used space makes the next widget of the row start after the area; an empty area
  // takes none.
  if (area.placed_any()) row.allocate_rect(area.min_rect(), Sense::hover());
}

// A stored language other than the two codes below selects neither chip, and it is kept until one
// of them is clicked.
void language_section(const Sections& s, settings::Settings& settings) {
  s.heading("Language");
  Ui row = s.row("vakro-language-chips");
  // The two names are each language's own, never translated.
  chip_value<std::string>(row, settings.language, "en", "English", s.is_arabic);
  chip_value<std::string>(row, settings.language, "ar", "العربية", s.is_arabic);
  reserve_row(s.ui, row);
}

void theme_section(const Sections& s, settings::Settings& settings) {
  using settings::ThemeChoice;
  s.heading("Theme");
  Ui row = s.row("vakro-theme-chips");
  // The table holds source titles; they are translated as the chips are drawn, so the array can
  // stay a compile-time constant.
  constexpr std::array<std::pair<ThemeChoice, std::string_view>, 3> kChoices{
      {{ThemeChoice::System, "System"}, {ThemeChoice::Light, "Light"}, {ThemeChoice::Dark, "Dark"}}};
  for (const auto& [value, title] : kChoices)
    chip_value(row, settings.theme, value, text::tr(title), s.is_arabic);
  reserve_row(s.ui, row);
}

void channel_section(const Sections& s, settings::VaSettings& vakro) {
  s.heading("Update channel");
  Ui row = s.row("vakro-update-channel", kSettingsButtonHeight);
  // The only channel there is: shown chosen, nothing to change.
  (void)chip(row, true, text::tr("Beta"), s.is_arabic);
  // The response is dropped, as a button in a disabled area has nothing to trigger.
  area_enabled(row, false, "vakro-stable-channel", [&](Ui& area) {
    (void)bidi_button(area, text::tr("Stable — not available yet"), s.is_arabic, BidiButtonKind::Standard, 0,
                      kSettingsButtonHeight);
  });
  reserve_row(s.ui, row);
  s.toggle(vakro.reduce_motion, "Reduce motion");
}

void schedule_section(const Sections& s, settings::Settings& settings) {
  using settings::AutoCheck;
  settings::VaSettings& vakro = settings.vakro;
  s.heading("Check for updates");
  Ui row = s.row("vakro-check-schedule");
  for (const AutoCheck value : {AutoCheck::Never, AutoCheck::OnStart, AutoCheck::EveryHours}) {
    chip_value(row, vakro.automatic_checks, value, text::tr(state::auto_check_label(value)), s.is_arabic);
  }
  reserve_row(s.ui, row);
  // The test comes after the chips, so the hours row appears or disappears in the same frame as
  // the click. The hour count is not cleared while hidden, so it returns when the choice does.
  if (vakro.automatic_checks == AutoCheck::EveryHours) {
    Ui hours = s.row("vakro-check-hours");
    const std::string_view label = text::tr("Hours");
    (void)integer_drag_field(hours, vakro.check_hours, state::kMinCheckHours, state::kMaxCheckHours, label);
    (void)bidi_label(hours, label, s.is_arabic, s.body, LabelTone::Normal, s.align());
    reserve_row(s.ui, hours);
  }
  s.toggle(settings.notify, "Update notifications");
  s.ui.add_space(kSettingsSectionGap);
}

// The report is only read here. Buttons put a request in the click, and the section changes one
// setting itself, the keeping of installers.
void cache_section(const Sections& s, settings::Settings& edited, const state::DownloadCacheRecord& cache,
                   state::SettingsClick& click) {
  const backend::events::DownloadCacheState& report = cache.report;
  s.heading("Download cache folder");
  // A path reads left to right in any language; only "Loading…" is translated.
  const bool folder_rtl = s.is_arabic && report.folder.empty();
  const Response folder =
      bidi_label(s.ui, state::cache_folder_line(cache), folder_rtl, s.body, LabelTone::Normal, s.align());
  // The tooltip gives the folder exactly as reported, and is skipped while the folder is still
  // empty.
  if (!report.folder.empty()) show_tooltip(folder, report.folder);

  Ui row = s.row("vakro-cache-folder", kSettingsCacheButtonHeight);
  if (bidi_button(row, text::tr("Open"), s.is_arabic, BidiButtonKind::Standard, kCacheOpenWidth,
                  kSettingsCacheButtonHeight)
          .clicked) {
    // There is a single slot for cache requests, shared with the clear button below; a later
    // assignment in the same pass would replace an earlier one.
    click.cache_action = requests::DownloadCache{requests::kOpenCacheFolder};
  }
  // Clearing is off while downloads are active, and a line under the row tells the user why.
  // Opening the folder stays possible.
  area_enabled(row, !report.downloads_active, "vakro-clear-cache", [&](Ui& area) {
    if (bidi_button(area, text::tr("Clear cache"), s.is_arabic, BidiButtonKind::Standard, kCacheClearWidth,
                    kSettingsCacheButtonHeight)
            .clicked) {
      click.cache_action = requests::DownloadCache{requests::kClearCache};
    }
  });
  (void)bidi_label(row, text::tr(text::format_size(report.total_bytes, s.is_arabic)), s.is_arabic, s.body,
                   LabelTone::Normal, s.align());
  reserve_row(s.ui, row);

  if (report.downloads_active) s.line(text::tr("Downloads are active; cache clearing is unavailable."));
  // The first line is a translated summary; the second is the reported message passed on as it is,
  // without translation.
  if (report.message) {
    s.line(text::tr("The cache action could not be completed."));
    s.line(*report.message);
  }
  s.toggle(edited.vakro.keep_installers, "Keep installers after installing");
  s.ui.add_space(kSettingsSectionGap);
}

void repositories_section(const Sections& s, settings::Settings& edited, state::SettingsClick& click) {
  // This refers into the edited copy, so changes to the list are picked up by the final comparison
  // with the original settings.
  std::vector<model::RepositoryConfig>& live = edited.vakro.repositories;
  (void)bidi_label(s.ui, text::tr("Repositories"), s.is_arabic, s.ui.style().font(TextStyle::Heading),
                   LabelTone::Strong, s.align());
  s.line(text::tr("Refresh downloads the latest app lists from enabled repositories."));
  // This must run before the snapshot is taken, or a repository it adds would be missing from this
  // frame's groups and from the length they are given. If it changes the list, the settings are
  // returned even without a click.
  settings::ensure_core_repository(live);
  // Every group of this frame sees the list as it began; the edits apply after the last.
  const std::vector<model::RepositoryConfig> snapshot = state::clone_repository_configs(live);
  state::RepositoryEdits edits;
  // An area with no room left could report a negative width, which is raised to zero.
  const float width = std::max(s.ui.available_rect().width(), 0.0f);
  for (std::size_t index = 0; index < snapshot.size(); ++index) {
    const model::RepositoryConfig& repository = snapshot[index];
    // The id is built from the repository's own id and not from its index, so a group keeps its
    // identity when the repository moves. Repositories with equal ids would share one.
    Ui group = content_column(s.ui, width, s.is_arabic, "vakro-repository-" + repository.id);
    repository_group(group, {.world = s.world,
                             .repository = repository,
                             .live = live,
                             .index = index,
                             .length = snapshot.size(),
                             .edits = edits});
    reserve_column(s.ui, group);
  }
  // The recorded indices refer to the snapshot's order. They still fit `live`, because until now
  // the groups have changed only enabled flags there, and a flag set in this frame is already in
  // the list when the edits are applied.
  state::apply_repository_edits(live, edits);

  if (bidi_button(s.ui, text::tr("Add repository…"), s.is_arabic, BidiButtonKind::Standard, 0,
                  kSettingsButtonHeight)
          .clicked) {
    click.add_repository = true;
  }
}

}  // namespace

// The sections share `edited` and `click`, so both must exist before the first is drawn, and the
// comparison must come after the last.
state::SettingsClick settings_sections(Ui& ui, const state::ViewContext& world, const state::LauncherApp& app,
                                       const state::DownloadCacheRecord& cache) {
  state::SettingsClick click;
  settings::Settings edited = app.settings;
  const Sections sections{ui, world, world.right_to_left, ui.style().font(TextStyle::Body)};
  language_section(sections, edited);
  theme_section(sections, edited);
  channel_section(sections, edited.vakro);
  schedule_section(sections, edited);
  cache_section(sections, edited, cache, click);
  // This line only reports the switch's state; nothing here can change it.
  sections.line(text::tr(app.allow_unsigned ? "Unsigned test channel switch: active"
                                            : "Unsigned test channel switch: inactive"));
  ui.add_space(kSettingsSectionGap);
  repositories_section(sections, edited, click);
  if (draw_about_entry(ui, world)) click.about = true;
  draw_this_computer(ui, world, app);
  // Comparing whole structures catches edits from any section, so a new control needs no change
  // flag of its own. With no difference, `click.settings` stays at its default.
  if (edited != app.settings) click.settings = std::move(edited);
  return click;
}

}  // namespace vakro::ui::dialogs
