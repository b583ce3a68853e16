/*
 * Keeps the details drawer in step with the selected app and works out which picture it leads
 * with. take_opened_app takes a newly selected app and records each wanted picture as loading
 * before it asks the backend; screenshot_uri and screenshot_error read that same map, one for
 * loaded bytes and one for the failure text. The stored picture index may run past the list, so
 * stepping clamps it through lead_index first.
 */
#include "ui/state/details_view.h"

#include <fmt/format.h>
#include <algorithm>

#include "catalog/catalog_lookup.h"
#include "ui/state/poll.h"

namespace vakro::ui::state {

float ease_out_cubic(float x) {
  const float t = std::clamp(x, 0.0f, 1.0f) - 1.0f;
  return 1.0f + t * t * t;
}

std::size_t lead_index(std::uint64_t index, std::size_t n) {
  if (n == 0) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(index, n - 1));
}

std::uint64_t next_picture(std::uint64_t index, std::size_t n) {
  if (n == 0) return 0;
  // Clamps before stepping: with n = 3 a stored 9 counts as 2, and the next picture wraps to 0.
  return (lead_index(index, n) + 1) % n;
}

std::uint64_t previous_picture(std::uint64_t index, std::size_t n) {
  if (n == 0) return 0;
  // Adding n before subtracting 1 keeps the unsigned value from going below zero: with n = 3,
  // index 0 gives 2.
  return (lead_index(index, n) + n - 1) % n;
}

bool take_opened_app(const ViewContext& world, LauncherApp& app) {
  // details_shown remembers the app already taken, so a pass with an unchanged selection stops
  // here and sends nothing.
  if (!app.selected_app || app.details_shown == app.selected_app) return false;
  const std::string& id = *app.selected_app;
  app.details_shown = id;
  app.picture_index = 0;
  app.lightbox_open = false;
  const catalog::ProductDetails* details = catalog::product_details(world.record(), id);
  // Without catalogue details there are no pictures to ask for, yet the drawer has taken the app.
  if (details == nullptr) return true;
  bool asked = false;
  for (const catalog::ScreenshotRef& picture : details->screenshots) {
    const ScreenshotKey key{id, picture.name};
    const auto found = app.screenshots.find(key);
    // Any state but Failed is kept, so opening an app again does not ask for pictures that are
    // loading or loaded.
    if (found != app.screenshots.end() && !std::holds_alternative<screenshots::Failed>(found->second))
      continue;
    app.screenshots.insert_or_assign(key, screenshots::Loading{});
    asked = true;
  }
  if (asked) send_request(world, app, backend::requests::FetchScreenshots{id});
  return true;
}

std::optional<PictureSource> screenshot_uri(const LauncherApp& app, std::string_view id,
                                            std::string_view name) {
  const auto found = app.screenshots.find(ScreenshotKey{std::string(id), std::string(name)});
  if (found == app.screenshots.end()) return std::nullopt;
  const auto* loaded = std::get_if<screenshots::Loaded>(&found->second);
  if (loaded == nullptr || loaded->bytes == nullptr) return std::nullopt;
  return PictureSource{fmt::format("bytes://screenshots/{}/{}.jpg", id, name), loaded->bytes};
}

std::optional<std::string> screenshot_error(const LauncherApp& app, std::string_view id,
                                            std::string_view name) {
  const auto found = app.screenshots.find(ScreenshotKey{std::string(id), std::string(name)});
  if (found == app.screenshots.end()) return std::nullopt;
  const auto* failed = std::get_if<screenshots::Failed>(&found->second);
  if (failed == nullptr) return std::nullopt;
  return failed->text;
}

bool looks_like_jpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::string picture_counter(std::string_view caption, std::size_t k, std::size_t n) {
  if (n < 2) return std::string(caption);
  // `k` counts from zero, so k = 0 of 3 pictures reads "1/3".
  return fmt::format("{} \u00b7 {}/{}", caption, k + 1, n);
}

void apply_drawer_keys(DrawerState& drawer, const catalog::ProductDetails& details, DrawerKeys keys,
                       bool widget_focus) {
  if (keys.escape) {
    if (drawer.lightbox_open) {
      drawer.lightbox_open = false;
    } else {
      drawer.selected_app.reset();
    }
  }
  const std::size_t n = details.screenshots.size();
  // Esc is handled above this test, so it works even with a widget focused or fewer than two
  // pictures.
  if (n < 2 || widget_focus) return;
  if (keys.right) drawer.picture_index = next_picture(drawer.picture_index, n);
  if (keys.left) drawer.picture_index = previous_picture(drawer.picture_index, n);
}

}  // namespace vakro::ui::state
