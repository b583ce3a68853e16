#pragma once
// The app search: which products of the view's record match the search
// text, bilingually (names, English and Arabic family keywords, the
// catalogue's categories and taglines), also when the text was typed on
// the other keyboard layout. The index and the answers are kept for the
// record and catalogue searched and made anew when another is searched.
// Any thread.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/brand.h"
#include "text/search/search.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// True when the text, normalised, holds `term` as a run of bytes, or when
// every white-space separated word of `term` begins some word of it. `term`
// is expected normalised; an empty or blank term matches every text.
[[nodiscard]] bool search_text_matches(std::string_view term, std::string_view text);

// The English and Arabic search words of a suite product, or empty.
[[nodiscard]] std::string_view family_keywords(std::string_view id);

// One item per product of the view's record, in its order.
[[nodiscard]] std::vector<text::search::SearchItem> search_items_of(const ViewContext& world);

// search_text_matches on the item's name, keyword text, two descriptions
// and aliases, in that order.
[[nodiscard]] bool search_item_matches(const text::search::SearchItem& item, std::string_view term);

// The ids of the matching products of the view's record: every id in
// catalogue order for a text that is blank once normalised, else the
// search's hits in its order, kept to those that hold the text (or its
// other-layout form) literally when any do.
[[nodiscard]] std::vector<std::string> search_apps(const ViewContext& world, std::string_view search_text);

// The same answer as it is kept, shared rather than copied, with which of
// the record's products it names, so a caller tells a row's match by its
// place in the record.
struct SearchAnswer {
  std::vector<std::string> ids;
  std::vector<bool> matched;  // one per product of the record, in its order
};
[[nodiscard]] std::shared_ptr<const SearchAnswer> search_answer(const ViewContext& world,
                                                                std::string_view search_text);

}  // namespace vakro::ui::state
