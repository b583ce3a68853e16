#include "platform/system_registry.h"

#include <mutex>
#include <optional>

#include "base/log.h"
#include "platform/file_registry.h"
#include "platform/folders.h"
#include "platform/machine_facts.h"

namespace vakro::platform {

std::optional<std::filesystem::path> registry_folder() {
  auto data = data_home();
  if (!data) return std::nullopt;
  return *data / "vakro-registry";
}

namespace {

FileRegistry seeded_registry() {
  FileRegistry seeded(registry_folder().value_or(std::filesystem::path()));
  if (auto written = seed_registry(seeded, read_machine_facts()); !written) {
    log::warn("platform::registry", "cannot record the machine's facts in the registry: {}",
              written.error().message);
  }
  return seeded;
}

// The file registry of the folder found at first use. Callers keep the
// reference machine_registry() hands out, so a reset for tests unbinds the
// folder here rather than replacing this object.
class MachineRegistry final : public Registry {
 public:
  RegistryResult<void> key_exists(RegistryRoot root, std::string_view path) const override {
    return bound().key_exists(root, path);
  }
  RegistryResult<RegistryValue> read_value(RegistryRoot root, std::string_view path,
                                           std::string_view name) const override {
    return bound().read_value(root, path, name);
  }
  RegistryResult<std::string> subkey_name(RegistryRoot root, std::string_view path,
                                          std::uint32_t index) const override {
    return bound().subkey_name(root, path, index);
  }
  RegistryResult<void> create_key(RegistryRoot root, std::string_view path) override {
    return bound().create_key(root, path);
  }
  RegistryResult<void> set_value(RegistryRoot root, std::string_view path, std::string_view name,
                                 const RegistryValue& value) override {
    return bound().set_value(root, path, name, value);
  }
  RegistryResult<void> delete_value(RegistryRoot root, std::string_view path,
                                    std::string_view name) override {
    return bound().delete_value(root, path, name);
  }
  RegistryResult<void> delete_key(RegistryRoot root, std::string_view path) override {
    return bound().delete_key(root, path);
  }

  void unbind() {
    const std::lock_guard guard(lock_);
    registry_.reset();
  }

 private:
  // A copy: a file registry is only its folder, and every call reads the files afresh.
  FileRegistry bound() const {
    const std::lock_guard guard(lock_);
    if (!registry_) registry_.emplace(seeded_registry());
    return *registry_;
  }

  mutable std::mutex lock_;
  mutable std::optional<FileRegistry> registry_;
};

MachineRegistry& instance() {
  // Never destroyed: threads that outlive main may still read it.
  static auto* const registry = new MachineRegistry;
  return *registry;
}

}  // namespace

Registry& machine_registry() {
  return instance();
}

void reset_machine_registry_for_tests() {
  instance().unbind();
}

}  // namespace vakro::platform
