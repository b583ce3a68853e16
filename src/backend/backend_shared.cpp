/*
 * Carries out the small locked operations on the shared state: queueing an event, keeping or
 * forgetting a detected install, ending a screenshot mark. Readers get copies made under the lock,
 * so a caller holds no lock and no reference into a map afterwards.
 */
#include "backend/backend_shared.h"

#include <utility>

namespace vakro::backend {

BackendShared::BackendShared(WakeHook wake, store::Manifest records, store::FeedThrottle throttle)
    : wake_hook(std::move(wake)), install_records(std::move(records)), feed_throttle(std::move(throttle)) {}

void post_event(BackendShared& shared, BackendEvent event) {
  // The lock is a temporary that ends with this statement. Kept in a named variable, it would
  // still be held while the hook runs.
  shared.events.lock()->push_back(std::move(event));
  if (shared.wake_hook) shared.wake_hook();
}

void store_detected_install(BackendShared& shared, std::string_view product_id,
                            const std::optional<DetectedInstall>& detected) {
  // One lock spans the lookup and the erase, so the iterator stays valid between them.
  auto installs = shared.detected_installs.lock();
  if (detected) {
    installs->insert_or_assign(std::string(product_id), *detected);
  } else if (const auto found = installs->find(product_id); found != installs->end()) {
    installs->erase(found);
  }
}

InstallPreferences snapshot_install_preferences(const BackendShared& shared) {
  return shared.install_preferences.copy();
}

std::optional<DetectedInstall> detected_install_of(const BackendShared& shared, std::string_view product_id) {
  return shared.detected_installs.read([&](const ProductMap<DetectedInstall>& installs) {
    const auto found = installs.find(product_id);
    return found == installs.end() ? std::nullopt : std::optional(found->second);
  });
}

void clear_busy_mark(BackendShared& shared, std::string_view product_id) {
  auto fetches = shared.screenshot_fetches.lock();
  if (const auto found = fetches->find(product_id); found != fetches->end()) fetches->erase(found);
}

}  // namespace vakro::backend
