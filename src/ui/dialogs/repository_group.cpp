#include "ui/dialogs/repository_group.h"

namespace vakro::ui::dialogs {

void repository_group(Ui& /*ui*/, const RepositoryGroupInput& /*input*/) {}

}  // namespace vakro::ui::dialogs
