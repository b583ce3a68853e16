#pragma once
// What the settings' repositories list shows and how its edits apply. Pure.
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "model/repository_config.h"

namespace vakro::ui::state {

// The edits of one frame: a removal first, then a move, each by index.
struct RepositoryEdits {
  std::optional<std::pair<std::size_t, std::size_t>> move;
  std::optional<std::size_t> removal;
};

void apply_repository_edits(std::vector<model::RepositoryConfig>& list, const RepositoryEdits& edits);

}  // namespace vakro::ui::state
