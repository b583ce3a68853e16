#pragma once
// The app table's columns, its header's sort rule and look, and the texts
// of one row: pure functions of the settings' sort, a row copy and its
// update state, for the painter in ui/library to draw. Texts come
// translated into the interface language. Main thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"
#include "ui/state/launcher_app.h"
#include "ui/state/status_texts.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

inline constexpr float kTableHeaderHeight = 42;
inline constexpr float kTableRowHeight = 62;
inline constexpr float kTableSideMargin = 16;  // inside the frame, left and right
inline constexpr float kAppColumnMinWidth = 220;
inline constexpr float kTableActionWidth = 204;  // the action button's room in its 206 px column

struct AppTableColumn {
  std::string_view title;                // English source; empty for the action column
  std::string_view context;              // the catalogue context of the title; empty for none
  std::optional<settings::SortKey> key;  // none: the header cell is inert
  float width = 0;                       // 0: the remaining width, at least kAppColumnMinWidth
};

inline constexpr std::array<AppTableColumn, 6> kAppTableColumns = {{
    {"App", "", settings::SortKey::Name, 0},
    {"Status", "", settings::SortKey::Status, 176},
    {"Installed", "column", settings::SortKey::Installed, 84},
    {"Latest", "column", settings::SortKey::Latest, 84},
    {"Released", "column", settings::SortKey::Released, 104},
    {"", "", std::nullopt, 206},
}};

// The widths of the six columns for a table whose inside (the frame less its
// side margins) is `inner_width` wide; the first never below 220.
[[nodiscard]] std::array<float, 6> app_table_widths(float inner_width);

// Choosing `key`: versions and dates start with the newest.
[[nodiscard]] bool starts_descending(settings::SortKey key);

struct SortOrder {
  settings::SortKey key = settings::SortKey::Suite;
  bool descending = false;
  bool operator==(const SortOrder&) const = default;
};
// A click on the title of `clicked`: the current key reverses, another key
// starts in its own direction.
[[nodiscard]] SortOrder after_header_click(SortOrder current, settings::SortKey clicked);

enum class SortMark : std::uint8_t { None, Up, Down };

struct HeaderCellView {
  std::string title;    // translated; empty for the action column
  std::string tooltip;  // empty: none
  bool strong = false;  // the title in the strong text colour, else faint
  SortMark mark = SortMark::None;
  bool mark_accent = false;  // the current key's mark; else the muted preview of a click
  bool clickable = false;
  bool operator==(const HeaderCellView&) const = default;
};
[[nodiscard]] HeaderCellView header_cell_view(const ViewContext& world, const AppTableColumn& column,
                                              SortOrder current, bool hovered);

struct TableRowView {
  std::optional<std::string> details_label;  // "{name} details": only a product with a details record opens
  std::string category;                      // in the product's context
  StatusText status;
  bool status_pill = false;                   // the release-feed form: a pill in the tone's colour
  bool status_rtl = false;                    // the signed-channel form in Arabic
  std::optional<std::string> status_tooltip;  // a failed check's text
  std::optional<std::string> installed;       // none: a faint dash
  std::string latest;                         // "—" when there is none
  bool latest_warning = false;                // an update is on offer
  std::optional<std::string> released;        // none: a dash
  std::optional<std::string> released_tooltip;
  bool operator==(const TableRowView&) const = default;
};
// The release's relative date is told from the context's Unix clock.
[[nodiscard]] TableRowView table_row_view(const ViewContext& world, const AppRow& row, UpdateState update,
                                          bool can_install);

inline constexpr std::string_view kMissingValue = "—";

}  // namespace vakro::ui::state
