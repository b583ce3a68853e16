/*
 * Writes the status lines of one app's card into the region the caller gives and reports whether
 * that card is in view. The "New" line depends on the launcher's own state, while the lines after
 * it need a catalog entry, so an app without one can show at most the first. The conditions are
 * independent, so one card may carry several lines.
 */
#include "ui/library/new_app_badges.h"

#include <string>
#include <variant>

#include "catalog/builtin_catalog.h"
#include "feed/repository_product.h"
#include "text/translate.h"
#include "ui/state/navigation.h"
#include "ui/widgets/bidi_label.h"

namespace vakro::ui::library {
namespace {

// The configured repository's name in the interface language, else its id.
std::string repository_name(const state::ViewContext& world, const state::LauncherApp& app,
                            const std::string& id) {
  for (const model::RepositoryConfig& repository : app.settings.vakro.repositories) {
    if (repository.id == id) return world.arabic_half() ? repository.name.ar : repository.name.en;
  }
  // No configured repository has this id, so the raw id still tells the user where the app comes
  // from.
  return id;
}

}  // namespace

state::CardShown new_app_badges(Ui& card, const state::ViewContext& world, const state::LauncherApp& app,
                                const state::AppRow& row) {
  const Style& style = card.style();
  const bool rtl = world.right_to_left;
  const Align align = rtl ? Align::Right : Align::Left;

  if (state::is_app_new(app, row.id())) {
    bidi_label(card, text::tr("New"), rtl, style.font(TextStyle::Small), LabelTone::Strong, align);
  }
  if (const feed::RepositoryProduct* product = world.catalog_entry(row.id())) {
    // An app of the built-in repository gets no origin line.
    if (product->repository_id != catalog::kBuiltinRepositoryId) {
      bidi_label(card, repository_name(world, app, product->repository_id), rtl, style.font(TextStyle::Small),
                 LabelTone::Weak, align);
    }
    if (product->unlisted) {
      bidi_label(card, text::tr("No longer listed"), rtl, style.font(TextStyle::Body), LabelTone::Normal,
                 align);
    }
    if (std::holds_alternative<feed::Unsupported>(product->source)) {
      bidi_label(card, text::tr("Not supported by this Vakro Launcher version"), rtl,
                 style.font(TextStyle::Body), LabelTone::Normal, align);
    }
  }

  // A card counts as shown as soon as part of its region lies inside the clip rectangle: one
  // scrolled fully out of view reports false.
  return {row.id(), card.max_rect().intersect(card.clip_rect()).is_positive()};
}

}  // namespace vakro::ui::library
