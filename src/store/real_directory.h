#pragma once
// Refusing folders that are links: the download cache and every folder that
// holds a state, lock or consent file must be a real directory all the way
// up, so nothing the store writes can be steered elsewhere. The texts name
// the download cache whatever folder is given. Callable from any thread.
#include <expected>
#include <filesystem>
#include <string>

namespace vakro::store {

// Every existing component of `path`, from the path up to the root, must be
// a directory and no link; missing components are passed over.
[[nodiscard]] std::expected<void, std::string> check_real_directory(const std::filesystem::path& path);

// check_real_directory, creation of the folder and its ancestors, and the
// check again (a link planted meanwhile is refused).
[[nodiscard]] std::expected<void, std::string> ensure_real_directory(const std::filesystem::path& path);

}  // namespace vakro::store
