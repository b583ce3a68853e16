/*
 * Lets a test decide what code sees of the registry, the clock, the machine, the file system and
 * the processor without touching the real ones. The registry passes each call under one lock to
 * one of three trees chosen by the root. The clock moves when told to, and the other fakes hand
 * back what their public fields hold. Only the registry takes a lock, so the others must not be
 * changed while another thread reads them.
 */
#pragma once
// Test implementations of the platform's system facilities, with setters.
// The temporary folder and the scoped environment are here too, for the
// tests that use them next to the fakes.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/clock.h"
#include "platform/cpu_features.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/registry_tree.h"
#include "platform/system_info.h"
#include "support/scoped_environment.h"
#include "support/temporary_folder.h"

namespace vakro::platform::testing {

using test_support::Environment;
using test_support::TemporaryFolder;

// The registry's rules on trees kept in memory.
class MemoryRegistry final : public Registry {
 public:
  RegistryResult<void> key_exists(RegistryRoot root, std::string_view path) const override {
    std::scoped_lock lock(mutex_);
    return tree(root).key_exists(path);
  }
  RegistryResult<RegistryValue> read_value(RegistryRoot root, std::string_view path,
                                           std::string_view name) const override {
    std::scoped_lock lock(mutex_);
    return tree(root).read_value(path, name);
  }
  RegistryResult<std::string> subkey_name(RegistryRoot root, std::string_view path,
                                          std::uint32_t index) const override {
    std::scoped_lock lock(mutex_);
    return tree(root).subkey_name(path, index);
  }
  RegistryResult<void> create_key(RegistryRoot root, std::string_view path) override {
    std::scoped_lock lock(mutex_);
    return tree(root).create_key(path);
  }
  RegistryResult<void> set_value(RegistryRoot root, std::string_view path, std::string_view name,
                                 const RegistryValue& value) override {
    std::scoped_lock lock(mutex_);
    return tree(root).set_value(path, name, value);
  }
  RegistryResult<void> delete_value(RegistryRoot root, std::string_view path,
                                    std::string_view name) override {
    std::scoped_lock lock(mutex_);
    return tree(root).delete_value(path, name);
  }
  RegistryResult<void> delete_key(RegistryRoot root, std::string_view path) override {
    std::scoped_lock lock(mutex_);
    return tree(root).delete_key(path);
  }

 private:
  // The current user has one tree whatever the view, while any other root is split by view: Key64
  // goes to machine_64_, everything else to machine_32_. A key created in one view is therefore
  // not found in the other. The reference returned is not guarded by itself, so callers take
  // mutex_ first and keep it until they are done with the tree.
  RegistryTree& tree(RegistryRoot root) const {
    if (root.key == RootKey::CurrentUser) return current_user_;
    return root.view == RegistryView::Key64 ? machine_64_ : machine_32_;
  }
  // Held for one call at a time: a check followed by a write is two steps, and another thread may
  // come between them.
  mutable std::mutex mutex_;
  // The trees are mutable because the const tree() hands out writable references, for reading and
  // changing methods alike.
  mutable RegistryTree current_user_;
  mutable RegistryTree machine_64_;
  mutable RegistryTree machine_32_;
};

// Starts with wall time at 0 and monotonic time at the steady clock's epoch, and stands still
// between calls.
class ManualClock final : public Clock {
 public:
  std::int64_t unix_seconds() const override { return unix_seconds_; }
  std::chrono::steady_clock::time_point monotonic() const override { return monotonic_; }

  // Changes wall time alone, as when a user resets the system clock. After set_unix_seconds(100)
  // and advance(10s), wall time reads 110 while monotonic time has moved by 10 seconds.
  void set_unix_seconds(std::int64_t seconds) { unix_seconds_ = seconds; }
  // Moves both clocks on.
  void advance(std::chrono::seconds step) {
    // A negative step would also turn monotonic time back, which a steady clock never does.
    unix_seconds_ += step.count();
    monotonic_ += step;
  }

 private:
  std::int64_t unix_seconds_ = 0;
  std::chrono::steady_clock::time_point monotonic_{};
};

// Reports zero memory, cores and processors and no volumes until a test fills the fields in.
struct FakeSystemInfo final : SystemInfo {
  std::uint64_t memory_bytes = 0;
  std::size_t physical_cores = 0;
  std::size_t logical_processors = 0;
  std::vector<Volume> volume_list;

  std::uint64_t total_memory_bytes() const override { return memory_bytes; }
  std::size_t physical_core_count() const override { return physical_cores; }
  std::size_t logical_processor_count() const override { return logical_processors; }
  std::vector<Volume> volumes() const override { return volume_list; }
};

// Paths resolve only as listed; any other path does not exist.
struct FakeFileSystem final : FileSystem {
  std::expected<std::filesystem::path, std::error_code> working_directory =
      std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  // A value may be an error too, so a test can make one path fail in a way of its choice. Keys are
  // compared as written: "a/../b" and "b" are two entries.
  std::map<std::filesystem::path, std::expected<std::filesystem::path, std::error_code>> canonical_paths;

  // A path that resolves to itself.
  void add(const std::filesystem::path& path) { canonical_paths.insert_or_assign(path, path); }

  std::expected<std::filesystem::path, std::error_code> current_directory() const override {
    return working_directory;
  }
  std::expected<std::filesystem::path, std::error_code> canonical(
      const std::filesystem::path& path) const override {
    const auto it = canonical_paths.find(path);
    if (it == canonical_paths.end())
      return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    // Hands on the stored result, be it a path or an error.
    return it->second;
  }
};

struct FakeCpuFeatures final : CpuFeatureSource {
  // Read anew on each call, so a test may change it between calls.
  CpuFeatures value;
  CpuFeatures features() const override { return value; }
};

}  // namespace vakro::platform::testing
