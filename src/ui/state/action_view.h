#pragma once
// What an app's action area shows and does, decided from a copy of its row,
// its update state and the window's flags: the running job's bar and its
// square buttons, the resume button of a kept partial download, or the one
// button of where the app stands (or the reason nothing can be done, drawn
// disabled). Pure; the painter draws the record and performs each click's
// effect. Texts come translated. Main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "backend/messages.h"
#include "ui/state/launcher_app.h"
#include "ui/state/status_texts.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// Which of the three things the area draws.
enum class ActionRoad : std::uint8_t { Job, Resume, Status };

// The look of the area's one button: strong, secondary, or a disabled
// reason that never reacts.
enum class ActionButtonKind : std::uint8_t { Strong, Secondary, Disabled };

enum class BarColour : std::uint8_t { Accent, Amber };

namespace action_effects {
struct Nothing {
  bool operator==(const Nothing&) const = default;
};
struct CheckNow {  // the user's own check: a manual update check, then a profile refresh
  bool operator==(const CheckNow&) const = default;
};
struct OpenReview {  // the update review for this one app
  bool operator==(const OpenReview&) const = default;
};
struct OpenAddress {  // in the browser
  std::string url;
  bool operator==(const OpenAddress&) const = default;
};
}  // namespace action_effects
using ActionEffect = std::variant<action_effects::Nothing, backend::Request, action_effects::CheckNow,
                                  action_effects::OpenReview, action_effects::OpenAddress>;

// The widths the area's parts take from the room `width` it has, with the
// style's horizontal item spacing: the main button beside one square
// button, the job bar beside two, the resume button beside the discard and
// menu buttons; each has a floor so a narrow area stays usable.
struct ActionWidths {
  float main = 0;    // at least 120
  float bar = 0;     // at least 100
  float resume = 0;  // at least 90

  bool operator==(const ActionWidths&) const = default;
};
[[nodiscard]] ActionWidths action_widths(float width, float spacing);

struct ActionBar {
  std::string label;
  std::optional<float> fraction;  // none: the bar sweeps
  BarColour colour = BarColour::Accent;
  float width = 0;

  bool operator==(const ActionBar&) const = default;
};

struct SquareAction {
  bool cross = false;   // a pause sign otherwise
  std::string tooltip;  // also its accessible name
  ActionEffect click;

  bool operator==(const SquareAction&) const = default;
};

struct ActionView {
  ActionRoad road = ActionRoad::Status;
  ActionWidths widths;
  std::optional<ActionBar> bar;  // the job road's
  // The resume and status roads' button.
  std::string label;
  std::string hover;  // empty: no hover text
  ActionButtonKind kind = ActionButtonKind::Strong;
  float button_width = 0;
  ActionEffect click;
  // Drawn after the bar or the button, in order.
  std::vector<SquareAction> squares;
  bool menu = false;  // the "…" menu follows; never on the job road
  // A disabled reason is drawn as a right-to-left text button (Arabic
  // interface with the signed-channel catalogue).
  bool bidi = false;

  bool operator==(const ActionView&) const = default;
};

// What the area can act on: the window's flags.
struct ActionHost {
  bool can_install = false;
  std::optional<model::PlatformOs> platform;  // none: no platform of ours
  model::PlatformArch arch = model::PlatformArch::X64;
};
[[nodiscard]] ActionHost action_host(const LauncherApp& app);

[[nodiscard]] ActionView action_view(const ViewContext& world, const AppRow& row, UpdateState update,
                                     const ActionHost& host, float width, float spacing);

// "35 MB", "512 KB", "1.2 GB" (binary units; never below 1 KB).
[[nodiscard]] std::string transfer_size_text(std::uint64_t bytes);
// "54 MB of 120 MB", or the done amount alone when the total is unknown (0).
[[nodiscard]] std::string progress_amount_text(std::uint64_t done, std::uint64_t total);
[[nodiscard]] std::string platform_unavailable_text();

}  // namespace vakro::ui::state
