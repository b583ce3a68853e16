#pragma once
// The registry stand-in on disk. Each tree is one file in the registry
// folder: "HKEY_CURRENT_USER.json", "HKEY_LOCAL_MACHINE.json" (64-bit view)
// and "HKEY_LOCAL_MACHINE-32.json" (32-bit view). Every call reads the file
// afresh; every change takes "registry.lock" in the folder with flock, reads
// the tree, applies the change, writes a temporary sibling, flushes it and
// renames it over the file. So the launcher and the small stand-in programs
// can share one folder: readers always see a whole tree and no change is
// lost. A folder or tree file that is a link is refused, and inside the
// launcher's own folders so is another user's folder: every call then fails
// with RegistryErrorCode::Refused, named as check_folder_and_above names it.
#include <filesystem>
#include <functional>

#include "platform/registry.h"
#include "platform/registry_tree.h"

namespace vakro::platform {

class FileRegistry final : public Registry {
 public:
  // The folder is created with the first change; a folder that is not an
  // absolute path fails every call.
  explicit FileRegistry(std::filesystem::path folder);

  [[nodiscard]] RegistryResult<void> key_exists(RegistryRoot root, std::string_view path) const override;
  [[nodiscard]] RegistryResult<RegistryValue> read_value(RegistryRoot root, std::string_view path,
                                                         std::string_view name) const override;
  [[nodiscard]] RegistryResult<std::string> subkey_name(RegistryRoot root, std::string_view path,
                                                        std::uint32_t index) const override;
  [[nodiscard]] RegistryResult<void> create_key(RegistryRoot root, std::string_view path) override;
  [[nodiscard]] RegistryResult<void> set_value(RegistryRoot root, std::string_view path,
                                               std::string_view name, const RegistryValue& value) override;
  [[nodiscard]] RegistryResult<void> delete_value(RegistryRoot root, std::string_view path,
                                                  std::string_view name) override;
  [[nodiscard]] RegistryResult<void> delete_key(RegistryRoot root, std::string_view path) override;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  [[nodiscard]] RegistryResult<RegistryTree> load(RegistryRoot root) const;
  [[nodiscard]] RegistryResult<void> store(RegistryRoot root, const RegistryTree& tree) const;
  [[nodiscard]] RegistryResult<void> change(RegistryRoot root,
                                            const std::function<RegistryResult<void>(RegistryTree&)>& apply);

  std::filesystem::path folder_;
};

}  // namespace vakro::platform
