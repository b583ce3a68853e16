#pragma once
// The automatic-update consent store: per product, whether the user allows
// automatic updates. One file "update-policy.json" in the data folder,
// changed only under a process-wide mutex and the file lock
// "update-policy.lock" beside it, and replaced through "update-policy.tmp",
// created exclusively and flushed. Every operation reads the file anew; a
// pass over many products reads it once, through AutoUpdateConsents.
// Waits for the lock pass through a WaitClock (platform/clock.h), the
// system's unless the caller gives one. Any thread.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/clock.h"
#include "platform/file_lock.h"

namespace vakro::store {

struct Policy {
  std::map<std::string, bool> automatic;  // product id -> allowed; no entry: no choice yet

  bool operator==(const Policy&) const = default;
};

inline constexpr std::uintmax_t kMaxPolicyBytes = 262144;

// 1 to 80 characters, each a lower-case ASCII letter, a digit or "-".
[[nodiscard]] bool is_policy_product_id(std::string_view id);

// The user's switch for one product.
[[nodiscard]] std::expected<void, std::string> set_auto_update_consent(
    const std::filesystem::path& folder, std::string_view product_id, bool allowed,
    const platform::WaitClock& wait = platform::system_wait_clock());

// Gives a newly managed product automatic updates unless the user chose
// already; the file is saved either way.
[[nodiscard]] std::expected<void, std::string> set_managed_auto_update_consent(
    const std::filesystem::path& folder, std::string_view product_id,
    const platform::WaitClock& wait = platform::system_wait_clock());

// The stored choice, `fallback` without one; false on any failure.
[[nodiscard]] bool auto_update_consent(const std::filesystem::path& folder, std::string_view product_id,
                                       bool fallback);

// The store as one read found it, for a pass over many products: each
// answer is auto_update_consent's at the time of the read, and the file is
// not read again for it.
class AutoUpdateConsents {
 public:
  [[nodiscard]] static AutoUpdateConsents read(const std::filesystem::path& folder);

  [[nodiscard]] bool allowed(std::string_view product_id, bool fallback) const;

 private:
  std::optional<Policy> policy_;  // none: the file could not be read
};

// One try for the lock of the open lock file; tests script refusals here.
using PolicyLockTry =
    std::function<std::expected<platform::FileLock, std::error_code>(platform::LockFile& file)>;

// Holds "update-policy.lock" until the handle goes. A refused try, whatever
// its error, is tried again every 10 ms for 750 ms; then the last error
// names the failure.
[[nodiscard]] std::expected<platform::FileLock, std::string> lock_update_policy(
    const std::filesystem::path& folder, const platform::WaitClock& wait = platform::system_wait_clock(),
    const PolicyLockTry& try_lock = {});

// A missing file is an empty policy.
[[nodiscard]] std::expected<Policy, std::string> load_update_policy(const std::filesystem::path& folder);

// Fails while a temporary file from an earlier save is left.
[[nodiscard]] std::expected<void, std::string> save_update_policy(const std::filesystem::path& folder,
                                                                  const Policy& policy);

// The size of the file at `path`, none when there is none; a folder, a link
// or any other kind of file than a regular one is refused.
[[nodiscard]] std::expected<std::optional<std::uintmax_t>, std::string> inspect_policy_file(
    const std::filesystem::path& path);

}  // namespace vakro::store
