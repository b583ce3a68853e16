#include "platform/system_registry.h"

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

Registry& machine_registry() {
  static FileRegistry registry = [] {
    FileRegistry seeded(registry_folder().value_or(std::filesystem::path()));
    if (auto written = seed_registry(seeded, read_machine_facts()); !written) {
      log::warn("platform::registry", "cannot record the machine's facts in the registry: {}",
                written.error().message);
    }
    return seeded;
  }();
  return registry;
}

}  // namespace vakro::platform
