#include "ui/state/repository_view.h"

namespace vakro::ui::state {

void apply_repository_edits(std::vector<model::RepositoryConfig>& /*list*/,
                            const RepositoryEdits& /*edits*/) {}

}  // namespace vakro::ui::state
