#pragma once
// The details drawer's state without the toolkit: which app it shows, the
// picture it leads with, its keys, and where each picture's bytes stand.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/brand.h"
#include "ui/state/details_click.h"
#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// 1 + (x - 1)^3 over [0, 1].
[[nodiscard]] float ease_out_cubic(float x);

// The picture shown for a stored index: an index past the list shows the
// last picture, as the counter, arrows and lightbox do. `n` > 0.
[[nodiscard]] std::size_t lead_index(std::uint64_t index, std::size_t n);
[[nodiscard]] std::uint64_t next_picture(std::uint64_t index, std::size_t n);
[[nodiscard]] std::uint64_t previous_picture(std::uint64_t index, std::size_t n);

// When `selected_app` names an app the drawer does not show yet: shows it
// from its first picture with the lightbox closed, marks its missing and
// failed pictures loading and asks for them in one request. True when the
// drawer took a new app.
bool take_opened_app(const ViewContext& world, LauncherApp& app);

// A loaded picture under the address the image cache keeps it by.
struct PictureSource {
  std::string uri;  // "bytes://screenshots/{id}/{name}.jpg"
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};
[[nodiscard]] std::optional<PictureSource> screenshot_uri(const LauncherApp& app, std::string_view id,
                                                          std::string_view name);
// The failure text of a picture that could not be fetched; none otherwise.
[[nodiscard]] std::optional<std::string> screenshot_error(const LauncherApp& app, std::string_view id,
                                                          std::string_view name);
[[nodiscard]] bool looks_like_jpeg(std::span<const std::uint8_t> bytes);

// "caption · k+1/n"; the caption alone below two pictures. `k` is the lead.
[[nodiscard]] std::string picture_counter(std::string_view caption, std::size_t k, std::size_t n);

struct DrawerKeys {
  bool escape = false;
  bool right = false;
  bool left = false;
};
// Esc closes the lightbox, else the drawer; the arrows step through two or
// more pictures unless a widget has the keyboard focus. Right acts before
// Left.
void apply_drawer_keys(DrawerState& drawer, const catalog::ProductDetails& details, DrawerKeys keys,
                       bool widget_focus);

}  // namespace vakro::ui::state
