#include "platform/folders.h"

#include <cstdlib>

namespace vakro::platform {
namespace {

// The variable's value when it is an absolute path.
std::optional<std::filesystem::path> absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

// XDG_<...>_HOME, else the given folder under $HOME.
std::optional<std::filesystem::path> xdg_home(const char* variable, std::string_view under_home) {
  if (auto folder = absolute_variable(variable)) return folder;
  if (auto home = absolute_variable("HOME")) return *home / under_home;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> config_home() {
  return xdg_home("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> data_home() {
  return xdg_home("XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> cache_home() {
  return xdg_home("XDG_CACHE_HOME", ".cache");
}

std::optional<std::filesystem::path> state_home() {
  return xdg_home("XDG_STATE_HOME", ".local/state");
}

std::optional<std::filesystem::path> executable_path() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path;
}

std::filesystem::path temporary_folder() {
  return absolute_variable("TMPDIR").value_or("/tmp");
}

std::optional<std::filesystem::path> window_storage_folder(std::string_view app_identity) {
  auto config = config_home();
  if (!config) return std::nullopt;
  return *config / app_identity;
}

}  // namespace vakro::platform
