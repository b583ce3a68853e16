#include "ui/frame/menu_bar.h"

#include <string>
#include <utility>

#include "backend/messages.h"
#include "probe/profile.h"
#include "text/format.h"
#include "text/translate.h"
#include "ui/state/about_state.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/bidi_layout.h"
#include "ui/widgets/menu.h"
#include "ui/widgets/toggles.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui::frame {
namespace {

constexpr float kMenuEntryHeight = 28;
constexpr std::string_view kRefreshKeys = "Ctrl+R";
// The download cache's action that opens its folder in the file manager.
constexpr std::uint8_t kOpenDownloadsFolder = 1;

namespace menu_clicks = state::menu_bar_clicks;

// An entry whose text is shown as it is (a language's own name).
bool untranslated_menu_item(Ui& ui, const state::ViewContext& world, std::string_view text) {
  const bool clicked =
      bidi_button(ui, text, world.right_to_left, BidiButtonKind::Standard, 0, kMenuEntryHeight).clicked;
  if (clicked) close_menu(ui);
  return clicked;
}

// A thin line across the menu.
void menu_separator(Ui& menu) {
  const Rect available = menu.available_rect();
  const auto [rect, response] =
      menu.allocate_exact_size({available.width(), menu.style().spacing.item_spacing.y + 1}, Sense::hover());
  const float y = rect.center().y;
  menu.painter().line_segment({rect.min.x, y}, {rect.max.x, y},
                              {1.0f, menu.style().visuals.noninteractive.bg_stroke.colour});
}

// The first row's baseline below the layout's top, as paint_bidi_layout places it.
float refresh_first_baseline(const BidiLayout& layout) {
  if (layout.rows.empty() || layout.rows.front().pieces.empty()) return 0;
  return layout.rows.front().baseline;
}

// "Refresh catalog" and its shortcut after it, the shortcut's text on the
// entry's baseline. The row is as wide as both need, so the menu grows to
// hold them.
bool refresh_row(Ui& menu, const state::ViewContext& world) {
  GuiContext& context = menu.context();
  const Style& style = menu.style();
  const bool rtl = world.right_to_left;
  const std::string_view entry = text::tr("Refresh catalog");
  const FontId keys_font = text_font(context, TextStyle::Body);
  // Laid out as the entry's button and the shortcut's label lay them out.
  const BidiLayout entry_layout =
      layout_bidi_text(context, entry, rtl, style.font(TextStyle::Button), kUnlimitedWidth, rtl);
  const BidiLayout keys_layout =
      layout_bidi_text(context, kRefreshKeys, false, keys_font, kUnlimitedWidth, rtl);
  const Vec2 entry_size =
      bidi_button_size({entry_layout.width, entry_layout.height}, style.spacing, 0, kMenuEntryHeight);
  const Vec2 row_size{entry_size.x + style.spacing.item_spacing.x + keys_layout.width, entry_size.y};
  const auto [row_rect, row_response] = allocate_widget(menu, row_size, Sense::hover(), "vakro-refresh-row");
  (void)row_response;
  Ui row = menu.child(row_rect, menu.row_direction(), "vakro-refresh-row");
  // Not the menu's edge alignment: the shortcut's text sits at the top of its area.
  row.set_layout({});
  const bool refresh = menu_item(row, world, "Refresh catalog");
  // The entry centres its text: its baseline lies that far below the text's top.
  const float baseline = row_rect.center().y - entry_layout.height / 2 + refresh_first_baseline(entry_layout);
  const float keys_top = baseline - refresh_first_baseline(keys_layout);
  const Rect keys_area{{row.available_rect().min.x, keys_top}, {row.available_rect().max.x, row_rect.max.y}};
  Ui keys = row.child(keys_area, menu.row_direction(), "vakro-refresh-keys");
  keys.set_clip_rect(menu.clip_rect());
  bidi_label(keys, kRefreshKeys, false, keys_font, LabelTone::Normal, Align::Left);
  return refresh;
}

// The first entry activated in a menu; one menu is open at a time.
class MenuClicked {
 public:
  template <typename What>
  void keep(What what) {
    if (!clicked_) clicked_.emplace(std::in_place_type<What>, std::move(what));
  }
  [[nodiscard]] MenuBarClicked take() { return std::move(clicked_); }

 private:
  MenuBarClicked clicked_;
};

void draw_file_menu(Ui& menu, const state::ViewContext& world, MenuClicked& clicked) {
  if (refresh_row(menu, world)) clicked.keep(menu_clicks::Check{});
  if (menu_item(menu, world, "Open downloads folder"))
    clicked.keep(menu_clicks::Send{backend::requests::DownloadCache{kOpenDownloadsFolder}});
  menu_separator(menu);
  if (menu_item(menu, world, "Quit")) clicked.keep(menu_clicks::Quit{});
}

void draw_language_menu(Ui& menu, const state::ViewContext& world, MenuClicked& clicked) {
  for (const auto& [name, code] :
       {std::pair{"English", "en"}, std::pair{"\u0627\u0644\u0639\u0631\u0628\u064A\u0629", "ar"}}) {
    if (untranslated_menu_item(menu, world, name)) clicked.keep(menu_clicks::Language{code});
  }
}

void draw_view_menu(Ui& menu, const state::ViewContext& world, const state::LauncherApp& app,
                    MenuClicked& clicked) {
  submenu_button(menu, text::tr("Language"), [&](Ui& sub) { draw_language_menu(sub, world, clicked); });
  submenu_button(menu, text::tr("Theme"), [&](Ui& sub) {
    using settings::ThemeChoice;
    for (const auto& [label, choice] :
         {std::pair{"System", ThemeChoice::System}, std::pair{"Light", ThemeChoice::Light},
          std::pair{"Dark", ThemeChoice::Dark}}) {
      if (menu_item(sub, world, label)) clicked.keep(menu_clicks::Theme{choice});
    }
  });
  submenu_button(menu, text::tr("Layout"), [&](Ui& sub) {
    if (menu_item(sub, world, "Grid")) clicked.keep(menu_clicks::Layout{settings::ViewMode::Grid});
    if (menu_item(sub, world, "List")) clicked.keep(menu_clicks::Layout{settings::ViewMode::Table});
  });
  menu_separator(menu);
  // The box shows its new state at once; the setting follows after the pass.
  bool navigation_visible = app.settings.vakro.navigation_visible;
  if (check_box(menu, navigation_visible, text::tr("Navigation pane")).clicked) {
    clicked.keep(menu_clicks::NavigationPane{navigation_visible});
    close_menu(menu);
  }
}

void draw_tools_menu(Ui& menu, const state::ViewContext& world, const state::LauncherApp& app,
                     MenuClicked& clicked) {
  if (menu_item(menu, world, "This computer\u2026"))
    clicked.keep(menu_clicks::Dialog{state::dialogs::Settings{}});
  const bool has_profile = app.machine_profile.has_value();
  const bool was_enabled = menu.enabled();
  menu.set_enabled(was_enabled && has_profile);
  const bool copy = menu_item(menu, world, "Copy machine report");
  menu.set_enabled(was_enabled);
  if (copy && has_profile) menu.context().copy_text(probe::profile_to_json_pretty(*app.machine_profile));
}

// The selected app's release notes exist only for a row whose check found a release.
bool release_notes_available(const state::LauncherApp& app) {
  if (!app.selected_app) return false;
  const state::AppRow* row = app.find_row(*app.selected_app);
  return row != nullptr && row->release() != nullptr;
}

void draw_help_menu(Ui& menu, const state::ViewContext& world, const state::LauncherApp& app,
                    MenuClicked& clicked) {
  if (menu_item(menu, world, "Vakro Launcher product page"))
    open_link(menu.context(), text::product_page_url(state::kLauncherProductId, world.code()));
  const bool notes = release_notes_available(app);
  const bool was_enabled = menu.enabled();
  menu.set_enabled(was_enabled && notes);
  const bool open_notes = menu_item(menu, world, "Release notes of the selected app");
  menu.set_enabled(was_enabled);
  if (open_notes && notes) clicked.keep(menu_clicks::Dialog{state::dialogs::Notes{*app.selected_app}});
  if (menu_item(menu, world, "Check for Vakro Launcher updates")) clicked.keep(menu_clicks::Check{});
  if (menu_item(menu, world, "About Vakro Launcher")) clicked.keep(menu_clicks::About{});
}

}  // namespace

MenuBarClicked draw_menu_bar(Ui& ui, const state::ViewContext& world, const state::LauncherApp& app) {
  const bool was_rtl = ui.rtl();
  ui.set_rtl(world.right_to_left);
  MenuClicked clicked;
  menu_bar(ui, [&](Ui& bar) {
    menu_button(bar, text::tr("File"), [&](Ui& menu) { draw_file_menu(menu, world, clicked); });
    menu_button(bar, text::tr("View"), [&](Ui& menu) { draw_view_menu(menu, world, app, clicked); });
    menu_button(bar, text::tr("Tools"), [&](Ui& menu) { draw_tools_menu(menu, world, app, clicked); });
    menu_button(bar, text::tr("Help"), [&](Ui& menu) { draw_help_menu(menu, world, app, clicked); });
  });
  ui.set_rtl(was_rtl);
  return clicked.take();
}

bool menu_item(Ui& ui, const state::ViewContext& world, std::string_view text) {
  const bool clicked =
      bidi_button(ui, text::tr(text), world.right_to_left, BidiButtonKind::Standard, 0, kMenuEntryHeight)
          .clicked;
  if (clicked) close_menu(ui);
  return clicked;
}

}  // namespace vakro::ui::frame
