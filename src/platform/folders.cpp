/*
 * Works out the user's folders from the environment, taking the XDG variable first and a fixed
 * path under HOME second. Each variable is read through absolute_variable, so an unset, empty or
 * relative value counts as absent. The paths are only composed: none is created or checked for
 * existence.
 */
#include "platform/folders.h"

namespace vakro::platform {
namespace {

// The variable's value when it is an absolute path.
std::optional<std::filesystem::path> absolute_variable(const EnvironmentLookup& environment,
                                                       std::string_view name) {
  const std::optional<std::string> value = environment(name);
  if (!value) return std::nullopt;
  std::filesystem::path path(*value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

// XDG_<...>_HOME, else the given folder under $HOME.
std::optional<std::filesystem::path> xdg_home(const EnvironmentLookup& environment, std::string_view variable,
                                              std::string_view under_home) {
  // With XDG_CONFIG_HOME set to "conf" and HOME to "/home/u", the relative value is passed over
  // and the result is "/home/u/.config".
  if (auto folder = absolute_variable(environment, variable)) return folder;
  if (auto home = absolute_variable(environment, "HOME")) return *home / under_home;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> config_home() {
  return xdg_home(process_environment(), "XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> data_home() {
  return data_home_in(process_environment());
}

std::optional<std::filesystem::path> data_home_in(const EnvironmentLookup& environment) {
  return xdg_home(environment, "XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> cache_home() {
  return xdg_home(process_environment(), "XDG_CACHE_HOME", ".cache");
}

std::optional<std::filesystem::path> state_home() {
  return xdg_home(process_environment(), "XDG_STATE_HOME", ".local/state");
}

std::optional<std::filesystem::path> executable_path() {
  std::error_code error;
  // The kernel keeps this link. Once the program's file is deleted, its text ends in " (deleted)",
  // so the path need not exist.
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path;
}

std::filesystem::path temporary_folder() {
  return absolute_variable(process_environment(), "TMPDIR").value_or("/tmp");
}

std::optional<std::filesystem::path> window_storage_folder(std::string_view app_identity) {
  auto config = config_home();
  if (!config) return std::nullopt;
  // An absolute right side would replace the config folder altogether, so `app_identity` has to be
  // a relative name.
  return *config / app_identity;
}

}  // namespace vakro::platform
