#pragma once
// One repository of the settings' list: its name, address, counts, state
// and the controls that edit the list.
#include <cstddef>
#include <vector>

#include "model/repository_config.h"
#include "ui/state/repository_view.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

struct RepositoryGroupInput {
  const state::ViewContext& world;
  const model::RepositoryConfig& repository;
  std::vector<model::RepositoryConfig>& live;
  std::size_t index = 0;
  std::size_t length = 0;
  state::RepositoryEdits& edits;
};

void repository_group(Ui& ui, const RepositoryGroupInput& input);

}  // namespace vakro::ui::dialogs
