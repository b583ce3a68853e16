#pragma once
// What the This computer section shows. Pure.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/report_rows.h"
#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

struct ThisComputerView {
  bool detecting = true;  // no profile yet: one line stands for the rows and the button
  bool rtl = false;       // the interface is Arabic
  std::vector<probe::ProfileRow> rows;
};
// The rows in the words of the context's interface language.
[[nodiscard]] ThisComputerView this_computer_view(const ViewContext& world, const LauncherApp& app);

// The whole profile as indented JSON; none before the first profile.
[[nodiscard]] std::optional<std::string> machine_report(const LauncherApp& app);

}  // namespace vakro::ui::state
