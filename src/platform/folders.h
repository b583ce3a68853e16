#pragma once
// Per-user folders of the XDG base directories. A variable holding a
// relative path is ignored, as the XDG rules say. Callable from any thread
// as long as nothing changes the environment meanwhile.
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/environment.h"

namespace vakro::platform {

// XDG_CONFIG_HOME, else $HOME/.config; none when neither gives an absolute path.
std::optional<std::filesystem::path> config_home();

// The same rule for the other per-user folders: XDG_DATA_HOME, else
// $HOME/.local/share; XDG_CACHE_HOME, else $HOME/.cache; XDG_STATE_HOME,
// else $HOME/.local/state.
std::optional<std::filesystem::path> data_home();
std::optional<std::filesystem::path> cache_home();
std::optional<std::filesystem::path> state_home();
// The data folder as the rule finds it in another environment (a child's, say).
std::optional<std::filesystem::path> data_home_in(const EnvironmentLookup& environment);

// The running program's own file, links resolved; none when the system
// cannot say.
std::optional<std::filesystem::path> executable_path();

// TMPDIR when it holds an absolute path, else /tmp.
std::filesystem::path temporary_folder();

// The window host's storage folder for an application identity (a
// reverse-domain id such as "example.vakro.vezuzorari"): a folder of that
// name in the configuration folder; none without a configuration folder.
std::optional<std::filesystem::path> window_storage_folder(std::string_view app_identity);

}  // namespace vakro::platform
