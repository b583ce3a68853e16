#pragma once
// The state that the window thread and every worker share, by reference
// count: the event queue, the maps the jobs and checks keep, the update
// queue and a few flags. Every field but the wake hook and the four flags
// has a mutex of its own (Guarded). Where two are held together the order
// is: `jobs` before `running_jobs` and before `events`; `install_preferences`
// before `detected_installs` before `install_records`; `events` always
// innermost. The wake hook is called only after `events` is released.
// The flags are atomics read and changed without a lock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "backend/guarded.h"
#include "backend/messages.h"
#include "backend/update_queue.h"
#include "catalog/release.h"
#include "model/package_kind.h"
#include "store/feed_throttle.h"
#include "store/stored_records.h"

namespace vakro::backend {

inline constexpr std::string_view kLogTarget = "brusvorn_launcher_native::backend";

// Asks the window to repaint and wakes the tray-only loop. Callable from any
// thread; it takes no lock of the shared state.
using WakeHook = std::function<void()>;

// What a running job is asked to do: net::kTransferGoOn, kTransferPause or
// kTransferCancel. The download reads the same cell. Cancel is set by a
// swap, pause by a compare-and-swap from go-on, so a cancel is never undone.
using JobControl = std::atomic<std::uint8_t>;

struct InstallPreferences {
  std::vector<model::PackageKind> preferred_kinds;  // in order of preference
  bool keep_installers = false;
  bool prereleases = false;

  bool operator==(const InstallPreferences&) const = default;
};

template <typename Value>
using ProductMap = std::map<std::string, Value, std::less<>>;
using ProductSet = std::set<std::string, std::less<>>;

struct BackendShared {
  BackendShared(WakeHook wake, store::Manifest records, store::FeedThrottle throttle);
  BackendShared(const BackendShared&) = delete;
  BackendShared& operator=(const BackendShared&) = delete;

  const WakeHook wake_hook;
  Guarded<std::vector<BackendEvent>> events;  // in posting order
  Guarded<ProductMap<catalog::Release>> offers;
  Guarded<ProductMap<DetectedInstall>> detected_installs;
  // A product runs while it has an entry; each job keeps its own reference
  // to its control and reads it without the map.
  Guarded<ProductMap<std::shared_ptr<JobControl>>> running_jobs;
  Guarded<UpdateQueue> jobs;
  Guarded<store::Manifest> install_records;  // the content of installed.json
  Guarded<InstallPreferences> install_preferences;
  Guarded<std::optional<std::int64_t>> last_check;  // end of the last completed check
  Guarded<std::optional<catalog::Release>> launcher_offer;
  // The release-feed road's fields, used only without the signed-channel flag.
  Guarded<std::map<std::string, std::int64_t>> page_lookup_times;
  Guarded<ProductSet> resolved_products;
  Guarded<std::uint32_t> feed_failures;
  Guarded<std::optional<std::int64_t>> last_feed_success;
  Guarded<store::FeedThrottle> feed_throttle;
  // Products whose screenshot fetch runs.
  Guarded<ProductSet> screenshot_fetches;

  std::atomic<bool> restarting{false};  // the launcher restarts to finish its own update
  std::atomic<bool> check_running{false};
  std::atomic<bool> profile_running{false};
  std::atomic<bool> all_products_resolved{false};  // never cleared
};

// Appends the event, releases the queue, then calls the wake hook once.
// Never fails and never drops an event. Any thread.
void post_event(BackendShared& shared, BackendEvent event);

[[nodiscard]] InstallPreferences snapshot_install_preferences(const BackendShared& shared);
[[nodiscard]] std::optional<DetectedInstall> detected_install_of(const BackendShared& shared,
                                                                 std::string_view product_id);

// Keeps the product's detected install, or forgets it when none.
void store_detected_install(BackendShared& shared, std::string_view product_id,
                            const std::optional<DetectedInstall>& detected);

// Ends the product's screenshot fetch mark.
void clear_busy_mark(BackendShared& shared, std::string_view product_id);

}  // namespace vakro::backend
