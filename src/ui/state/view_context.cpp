/*
 * Gathers what a pass reads into one ViewContext and chooses the interface language. view_context
 * fetches the process-wide values and make_view_context derives the road and reading direction
 * from them.
 */
#include "ui/state/view_context.h"

#include <utility>

namespace vakro::ui::state {

// The brand, language and theme are kept as pointers and must outlive the context; the products
// are shared and kept alive by it.
ViewContext make_view_context(const catalog::Brand& brand,
                              std::shared_ptr<const catalog::CatalogProducts> products,
                              const text::Language& language, ViewClock clock, const ThemePalette* theme) {
  return ViewContext{
      .brand = &brand,
      .products = std::move(products),
      .language = &language,
      .road = brand.runtime_catalog ? Road::SignedChannel : Road::ReleaseFeed,
      .right_to_left = language.code == "ar",
      .clock = clock,
      .theme = theme,
  };
}

// The one place the window reads the process's record in force, its
// catalogue and its interface language.
ViewContext view_context(ViewClock clock, const ThemePalette* theme) {
  // Record and products come from one call, so the context does not pair values from two reads.
  catalog::CatalogInForce in_force = catalog::catalog_in_force();
  return make_view_context(*in_force.record, std::move(in_force.products), text::current_language(), clock,
                           theme);
}

const text::Language& interface_language(const settings::Settings& settings) {
  if (const text::Language* language = text::language_by_code(settings.language)) return *language;
  return text::detected_language();
}

const text::Language& shown_language(const settings::Settings& settings,
                                     const std::function<bool(const text::Language&)>& script_font_found) {
  const text::Language& language = interface_language(settings);
  // The font callback runs only for a language with a CJK script.
  if (language.cjk_script != text::CjkScript::None && !script_font_found(language)) return text::english();
  return language;
}

}  // namespace vakro::ui::state
