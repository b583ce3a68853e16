/*
 * Fills LauncherParts with the implementations that act on the real machine: the self-update
 * calls, the single-instance guard and the backend services. Nothing is acquired here; the guard
 * is taken when the caller runs acquire_single_instance.
 */
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "instance/install_state.h"
#include "instance/single_instance.h"
#include "services/launcher_services.h"
#include "shell/launcher.h"

namespace vakro::shell {

LauncherParts machine_launcher_parts() {
  LauncherParts parts;
  parts.self_update_running = [] { return instance::self_update_running(); };
  parts.note_self_update = [](std::string_view text) { instance::note_self_update(text); };
  parts.acquire_single_instance =
      [](std::shared_ptr<instance::InstanceShared> shared) -> std::optional<InstanceMessages> {
    // The guard lives as long as the drain that holds it: the whole run.
    auto guard =
        std::make_shared<instance::InstanceGuard>(instance::acquire_single_instance(std::move(shared)));
    // No value tells the caller that another instance has dealt with this start.
    if (guard->kind() == instance::InstanceGuard::Kind::HandledElsewhere) return std::nullopt;
    // Each call drains the guard until try_receive has nothing left, so an empty vector means no
    // message was waiting.
    return InstanceMessages([guard] {
      std::vector<InstanceMessage> messages;
      while (const auto message = guard->try_receive())
        messages.push_back(static_cast<InstanceMessage>(*message));
      return messages;
    });
  };
  parts.services = std::make_shared<backend::LauncherServices>();
  return parts;
}

}  // namespace vakro::shell
