#include "ui/state/details_text.h"

namespace vakro::ui::state {

std::string localize_page_link(std::string_view, std::string_view text) { return std::string(text); }

std::vector<std::string> summary_paragraphs(std::string_view) { return {}; }

std::vector<ReleaseFact> release_facts(const LauncherApp&, const AppRow&, const catalog::ProductDetails&) {
  return {};
}

}  // namespace vakro::ui::state
