/*
 * Keeps the per-product consent for automatic updates in one small JSON file. Both setters go
 * through change_policy, which takes the process mutex, then the file lock, and then loads, edits
 * and saves the whole policy. Readers go through AutoUpdateConsents::read, which takes the mutex
 * but not the file lock. load_update_policy and save_update_policy take no lock themselves, so a
 * caller changing the file must hold both around the pair. inspect_policy_file guards the policy,
 * temporary and lock files before they are used.
 */
#include "store/va_policy.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "base/json_decode.h"
#include "base/json_writer.h"
#include "base/log.h"
#include "platform/atomic_file.h"
#include "platform/bounded_read.h"
#include "platform/real_directory.h"
#include "store/state_file.h"

namespace vakro::store {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kPolicyLogTarget = "brusvorn_launcher_native::va_policy";
constexpr std::size_t kMaxProductIdLength = 80;
constexpr auto kLockWait = 750ms;
// With instant tries and exact sleeps, 750 ms at 10 ms apart makes 75 sleeps and 76 tries.
constexpr auto kLockRetry = 10ms;

fs::path policy_path(const fs::path& folder) {
  return folder / "update-policy.json";
}
fs::path lock_path(const fs::path& folder) {
  return folder / "update-policy.lock";
}

// Serialises this process's operations; the file lock does so between processes.
std::mutex& policy_mutex() {
  // Built on first use, which C++ makes thread-safe. The mutex is not recursive: code holding it
  // must not call the setters or AutoUpdateConsents::read.
  static std::mutex mutex;
  return mutex;
}

std::string format_policy(const Policy& policy) {
  json::Writer writer(json::Style::Pretty);
  writer.begin_object().key("automatic").begin_object();
  // The map is ordered, so equal policies give the same text, with the ids sorted.
  for (const auto& [id, allowed] : policy.automatic) writer.key(id).boolean(allowed);
  writer.end_object().end_object();
  return writer.take();
}

json::Result<Policy> read_policy(const json::Value& value) {
  Policy policy;
  const auto read_automatic = [&](const json::Value& map) {
    // The slot is made before its value is read, so an id passed twice lands in the same slot. A
    // value that is not a boolean is handed back as an error.
    return json::read_map(map, [&](const std::string& id, const json::Value& allowed) -> json::Result<void> {
      return json::assign(policy.automatic[id], json::read_bool(allowed));
    });
  };
  const json::Field fields[] = {{"automatic", json::Presence::Defaulted, read_automatic}};
  return json::read_record_into(value, {.name = "struct Policy"}, fields, policy);
}

// A temporary file left by a save that died blocks every later save. Under
// the file lock no live writer can own it, so it goes.
std::expected<void, std::string> remove_leftover_temporary(const fs::path& folder) {
  const fs::path temporary = temporary_sibling(policy_path(folder));
  // A link or folder under the temporary name is refused here and left in place; only a regular
  // file gets as far as the removal.
  auto leftover = inspect_policy_file(temporary);
  if (!leftover) return std::unexpected(std::move(leftover.error()));
  if (!*leftover) return {};
  log::warn(kPolicyLogTarget, "removing {}, left by an automatic-update consent save that did not finish",
            temporary.string());
  std::error_code error;
  fs::remove(temporary, error);
  if (error) {
    return std::unexpected(
        fmt::format("Could not save automatic-update consent ({}: {})", temporary.string(), error.message()));
  }
  return {};
}

std::expected<void, std::string> change_policy(const fs::path& folder, const platform::WaitClock& wait,
                                               const std::function<void(Policy&)>& change) {
  // The mutex comes first, so threads of this process queue here rather than compete for the file
  // lock. Locals are destroyed in reverse order, so the file lock is released before the mutex.
  const std::scoped_lock lock(policy_mutex());
  auto file_lock = lock_update_policy(folder, wait);
  if (!file_lock) return std::unexpected(std::move(file_lock.error()));
  // Loading under the lock keeps changes that others saved earlier. A policy that cannot be read
  // ends the operation here, so it is not overwritten by a nearly empty one.
  auto policy = load_update_policy(folder);
  if (!policy) return std::unexpected(std::move(policy.error()));
  change(*policy);
  // This has to come before the save, which refuses to reuse an existing temporary file, and after
  // the lock, without which the file could belong to a save still running.
  if (auto removed = remove_leftover_temporary(folder); !removed) return removed;
  return save_update_policy(folder, *policy);
}

}  // namespace

// Stricter than is_safe_product_id, which allows 128 bytes, capitals and "_": "my_app" is valid
// there but gets no consent entry here.
bool is_policy_product_id(std::string_view id) {
  return !id.empty() && id.size() <= kMaxProductIdLength && std::ranges::all_of(id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::expected<void, std::string> set_auto_update_consent(const fs::path& folder, std::string_view product_id,
                                                         bool allowed, const platform::WaitClock& wait) {
  if (!is_policy_product_id(product_id))
    return std::unexpected("Invalid product id for automatic-update consent");
  return change_policy(folder, wait, [&](Policy& policy) {
    // Overwrites an earlier choice, in contrast to the managed variant, which keeps it.
    policy.automatic.insert_or_assign(std::string(product_id), allowed);
  });
}

std::expected<void, std::string> set_managed_auto_update_consent(const fs::path& folder,
                                                                 std::string_view product_id,
                                                                 const platform::WaitClock& wait) {
  if (!is_policy_product_id(product_id)) return std::unexpected("Invalid managed product id");
  // try_emplace leaves an existing entry alone: a stored false stays false, and only an id without
  // an entry becomes true.
  return change_policy(folder, wait,
                       [&](Policy& policy) { policy.automatic.try_emplace(std::string(product_id), true); });
}

bool auto_update_consent(const fs::path& folder, std::string_view product_id, bool fallback) {
  // A malformed id is answered before the folder is touched.
  if (!is_policy_product_id(product_id)) return false;
  return AutoUpdateConsents::read(folder).allowed(product_id, fallback);
}

AutoUpdateConsents AutoUpdateConsents::read(const fs::path& folder) {
  AutoUpdateConsents consents;
  // Without the file lock, a read does not wait for another process's change, and a save made
  // after it is not seen in the returned snapshot.
  const std::scoped_lock lock(policy_mutex());
  // The error text is dropped and policy_ stays empty. That differs from a missing file, which
  // loads as a Policy with no entries.
  if (auto policy = load_update_policy(folder)) consents.policy_ = std::move(*policy);
  return consents;
}

bool AutoUpdateConsents::allowed(std::string_view product_id, bool fallback) const {
  // An unreadable store answers false even when fallback is true; the fallback applies only to a
  // store that was read and has no entry for the id.
  if (!is_policy_product_id(product_id) || !policy_) return false;
  const auto found = policy_->automatic.find(std::string(product_id));
  return found == policy_->automatic.end() ? fallback : found->second;
}

std::expected<platform::FileLock, std::string> lock_update_policy(const fs::path& folder,
                                                                  const platform::WaitClock& wait,
                                                                  const PolicyLockTry& try_lock) {
  // The lock file lives in this folder, so the folder has to be there before the file can be
  // opened.
  if (auto ensured = platform::ensure_real_directory(folder, platform::FolderNaming::ByPath); !ensured)
    return std::unexpected(std::move(ensured.error()));
  const fs::path path = lock_path(folder);
  if (auto inspected = inspect_policy_file(path); !inspected)
    return std::unexpected(std::move(inspected.error()));
  auto file = platform::LockFile::open(path);
  if (!file) {
    return std::unexpected(
        fmt::format("Could not open the automatic-update consent lock ({})", file.error().message()));
  }
  // Opening may have created the file, and the path may have changed since the first look, so it
  // is inspected again before the lock is tried.
  if (auto inspected = inspect_policy_file(path); !inspected)
    return std::unexpected(std::move(inspected.error()));
  // The monotonic clock keeps a change of the system time from stretching or cutting the wait.
  // Time spent opening the file does not count.
  const auto deadline = wait.clock->monotonic() + kLockWait;
  for (;;) {
    auto lock = try_lock ? try_lock(*file) : file->try_lock();
    if (lock) return std::move(*lock);
    // Tested after the try, so at least one try is made, and one more follows a sleep that runs
    // past the deadline.
    if (wait.clock->monotonic() >= deadline) {
      return std::unexpected(fmt::format("Automatic-update consent is busy; try again shortly ({})",
                                         platform::is_lock_busy(lock.error())
                                             ? "lock acquisition failed because the operation would block"
                                             : "lock acquisition failed due to I/O error"));
    }
    wait.sleep(kLockRetry);
  }
}

std::expected<Policy, std::string> load_update_policy(const fs::path& folder) {
  if (auto ensured = platform::ensure_real_directory(folder, platform::FolderNaming::ByPath); !ensured)
    return std::unexpected(std::move(ensured.error()));
  const fs::path path = policy_path(folder);
  auto size = inspect_policy_file(path);
  if (!size) return std::unexpected(std::move(size.error()));
  // No size means no file yet. An existing file of zero bytes goes on to the JSON reader instead.
  if (!*size) return Policy{};
  constexpr std::string_view kTooLarge = "The automatic-update policy is too large";
  // Exactly 262144 bytes is accepted, 262145 is refused without reading.
  if (**size > kMaxPolicyBytes) return std::unexpected(std::string(kTooLarge));
  // The file may grow or be swapped for a link after the inspection, so the read applies the limit
  // and the link refusal itself.
  auto text = platform::read_bounded(path, {.max_bytes = kMaxPolicyBytes, .refuse_link = true});
  if (!text && text.error() == std::errc::file_too_large) return std::unexpected(std::string(kTooLarge));
  if (!text)
    return std::unexpected(
        fmt::format("Could not read automatic-update consent ({})", text.error().message()));
  auto policy = json::read_document(*text, read_policy);
  if (!policy)
    return std::unexpected(
        fmt::format("Could not read automatic-update consent ({})", policy.error().to_string()));
  return std::move(*policy);
}

std::expected<void, std::string> save_update_policy(const fs::path& folder, const Policy& policy) {
  const std::string text = format_policy(policy);
  const fs::path path = policy_path(folder);
  const fs::path temporary = temporary_sibling(path);
  // A regular temporary file passes this check; it is replace_file, told not to replace a
  // leftover, that then stops the save.
  for (const fs::path& file : {path, temporary}) {
    if (auto inspected = inspect_policy_file(file); !inspected)
      return std::unexpected(std::move(inspected.error()));
  }
  const auto saved =
      platform::replace_file(path, temporary, text, {.create_folders = false, .replace_leftover = false});
  if (saved) return {};
  const platform::ReplaceError& error = saved.error();
  // This failure names the temporary file, since that is the one in the way; later steps report
  // only the reason.
  if (error.step == platform::ReplaceStep::CreateTemporary) {
    return std::unexpected(fmt::format("Could not create automatic-update consent safely ({}: {})",
                                       temporary.string(), error.error.message()));
  }
  return std::unexpected(fmt::format("Could not save automatic-update consent ({})", error.error.message()));
}

std::expected<std::optional<std::uintmax_t>, std::string> inspect_policy_file(const fs::path& path) {
  std::error_code error;
  // symlink_status looks at the link itself, so a link to a regular file is still seen as a link
  // and refused below.
  const fs::file_status own = fs::symlink_status(path, error);
  // Tested before the error code, because a missing file can set that too and must not be reported
  // as a failure.
  if (own.type() == fs::file_type::not_found) return std::nullopt;
  const auto cannot_inspect = [](const std::error_code& reason) {
    return std::unexpected(fmt::format("Could not inspect automatic-update consent ({})", reason.message()));
  };
  if (error) return cannot_inspect(error);
  // Only a regular file: a pipe or a device is never opened.
  if (!fs::is_regular_file(own))
    return std::unexpected("The automatic-update policy must use ordinary files, never links");
  // If the file disappears after the status call, this gives an error, not the empty result for a
  // missing file.
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return cannot_inspect(error);
  return size;
}

}  // namespace vakro::store
