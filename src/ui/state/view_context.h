#pragma once
// What one pass hands every presenter and painter of the window: the
// catalogue record in force with the catalogue's products behind it, the
// interface language with its reading direction, the road the record
// takes, the palette and the clocks. The frame (and the tray pump, for its
// poll and menu) builds it once a pass with view_context; nothing below
// reads the process's record in force, its catalogue or its interface
// language, so a presenter given the same context and state gives the same
// view. Main thread; the record and the language a context names live
// until the process ends, the products as long as the context.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "catalog/brand.h"
#include "catalog/catalog_lookup.h"
#include "settings/settings.h"
#include "text/language.h"

namespace vakro::ui {
struct ThemePalette;
}  // namespace vakro::ui

namespace vakro::ui::state {

// The road of the record in force: its signed-channel flag set (every
// record this system builds) takes the signed channel and its
// repositories; clear, the release feed.
enum class Road : std::uint8_t { SignedChannel, ReleaseFeed };

// The pass's two clocks.
struct ViewClock {
  double input_time = 0.0;    // the toolkit's input time, seconds
  std::int64_t unix_now = 0;  // the backend's clock, Unix seconds
};

struct ViewContext {
  const catalog::Brand* brand = nullptr;
  std::shared_ptr<const catalog::CatalogProducts> products;
  const text::Language* language = nullptr;
  Road road = Road::SignedChannel;
  // The layout reads right to left: the language code is exactly "ar".
  bool right_to_left = false;
  ViewClock clock;
  const ThemePalette* theme = nullptr;  // none outside a window pass

  [[nodiscard]] const catalog::Brand& record() const { return *brand; }
  // The catalogue's product of that id, or null.
  [[nodiscard]] const feed::RepositoryProduct* catalog_entry(std::string_view id) const {
    return products->find(id);
  }
  [[nodiscard]] std::string_view code() const { return language->code; }
  [[nodiscard]] bool signed_channel() const { return road == Road::SignedChannel; }
  // Bilingual texts show their Arabic half: the code starts with "ar".
  [[nodiscard]] bool arabic_half() const { return code().starts_with("ar"); }
  // The signed-channel views of the Arabic interface read from the right.
  [[nodiscard]] bool channel_rtl() const { return signed_channel() && right_to_left; }
  [[nodiscard]] const ThemePalette& palette() const { return *theme; }
  [[nodiscard]] double now() const { return clock.input_time; }
};

// The context of `brand`, its catalogue's `products` and `language`: tests
// make the one they need.
[[nodiscard]] ViewContext make_view_context(const catalog::Brand& brand,
                                            std::shared_ptr<const catalog::CatalogProducts> products,
                                            const text::Language& language, ViewClock clock = {},
                                            const ThemePalette* theme = nullptr);

// The pass's context: the record in force with its catalogue and the
// interface language, as they stand now.
[[nodiscard]] ViewContext view_context(ViewClock clock, const ThemePalette* theme = nullptr);

// The settings' interface language, or the detected one when the settings
// name none ("auto" included).
[[nodiscard]] const text::Language& interface_language(const settings::Settings& settings);

// The language the window shows for the settings: their interface
// language, in English when it is Chinese or Japanese and
// `script_font_found` says its script's fallback font cannot be added.
// The poll, the frame and the tray all show this one.
[[nodiscard]] const text::Language& shown_language(
    const settings::Settings& settings, const std::function<bool(const text::Language&)>& script_font_found);

}  // namespace vakro::ui::state
