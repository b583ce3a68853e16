#pragma once
// The details drawer's texts without the toolkit: the summary's paragraphs,
// a catalogue text in the interface language and the release's facts.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/brand.h"
#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// A product's catalogue text in the interface language: the other half of
// the bilingual field it is the English half of, else its translation; on
// the release-feed road the text as it is.
[[nodiscard]] std::string localize_page_link(const ViewContext& world, std::string_view product_id,
                                             std::string_view text);
// Split at blank lines, each trimmed, empty ones dropped.
[[nodiscard]] std::vector<std::string> summary_paragraphs(std::string_view summary);

// A download's size in binary units, rounded to the nearest: "x.y GB" from
// 1 GiB, whole MB from 1 MiB, else whole KB and at least 1.
[[nodiscard]] std::string release_size_text(std::uint64_t bytes);

struct ReleaseFact {
  std::string label;
  std::string value;

  bool operator==(const ReleaseFact&) const = default;
};
// Version, Released, Download and Platforms, each only with a value; none
// without a release on offer.
[[nodiscard]] std::vector<ReleaseFact> release_facts(const ViewContext& world, const AppRow& row,
                                                     const catalog::ProductDetails& details);

}  // namespace vakro::ui::state
