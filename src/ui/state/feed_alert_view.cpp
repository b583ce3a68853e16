/*
 * Picks the feed alert to show and builds the texts of its buttons, both from the arguments alone.
 */
#include "ui/state/feed_alert_view.h"

#include <algorithm>

#include "text/translate.h"

namespace vakro::ui::state {

const Notice* first_undismissed_alert(const std::vector<Notice>& alerts,
                                      const std::set<std::string>& dismissed) {
  const auto found =
      std::ranges::find_if(alerts, [&](const Notice& alert) { return !dismissed.contains(alert.key); });
  // Points into the caller's vector, so it dangles once that list reallocates or is destroyed.
  return found != alerts.end() ? &*found : nullptr;
}

FeedAlertButtons feed_alert_buttons_view(const std::optional<std::string>& link) {
  FeedAlertButtons view;
  view.ok = text::tr("OK");
  if (link) {
    view.open = text::tr("Open link");
    view.link = *link;
  }
  return view;
}

}  // namespace vakro::ui::state
