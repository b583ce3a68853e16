#pragma once
// The About page's state, kept in the toolkit's memory (never persisted)
// under kAboutStateId.
#include <string_view>

#include "ui/context/frame_context.h"
#include "ui/state/launcher_app.h"

namespace vakro::ui::state {

inline constexpr std::string_view kAboutStateId = "vakro-about-state";
// The launcher's own product id, which names its product page.
inline constexpr std::string_view kLauncherProductId = "vezuzorari";

struct AboutPageState {
  double opened_at = 0.0;  // input time; the intro animation starts here
  bool show_licences = false;

  bool operator==(const AboutPageState&) const = default;
};

// The page's state, or null before the page first opened.
[[nodiscard]] const AboutPageState* about_page_state(FrameContext& context);
void keep_about_page_state(FrameContext& context, AboutPageState page);

// Opens the About page on its first view, replacing whatever dialog was open.
void about_state(LauncherApp& app, FrameContext& context);

}  // namespace vakro::ui::state
