#pragma once
// Which feed alert shows, and its buttons. Pure.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ui/state/launcher_app.h"

namespace vakro::ui::state {

// The first alert, in list order, whose key is not dismissed; null when
// every one is.
[[nodiscard]] const Notice* first_undismissed_alert(const std::vector<Notice>& alerts,
                                                    const std::set<std::string>& dismissed);

struct FeedAlertButtons {
  std::string_view ok;                   // translated; dismisses
  std::optional<std::string_view> open;  // translated "Open link", only with a link
  std::optional<std::string> link;       // the address it opens and its tooltip
};

[[nodiscard]] FeedAlertButtons feed_alert_buttons_view(const std::optional<std::string>& link);

}  // namespace vakro::ui::state
