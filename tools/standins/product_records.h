#pragma once
// What the stand-in Windows Installer keeps of each installed product, as
// Windows Installer keeps it in its own store: in the registry stand-in,
// under HKEY_CURRENT_USER for a product installed for this user and under
// HKEY_LOCAL_MACHINE for one installed for all users. msiexec.exe writes
// the records; powershell.exe answers the launcher's queries from them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace vakro::standins {

inline constexpr std::string_view kProductsKey = "SOFTWARE\\WindowsInstallerStandIn\\Products";
inline constexpr std::string_view kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// One registry value a product wrote, to be removed with it.
struct WrittenValue {
  platform::RegistryRoot root{};
  std::string key{};
  std::string name{};
  bool created_key = false;  // the key did not exist before
};

struct ProductRecord {
  std::string product_code{};
  bool per_machine = false;
  std::string name{};
  std::string version{};
  std::string manufacturer{};
  std::string upgrade_code{};
  std::vector<std::string> files{};
  std::vector<std::string> folders{};  // created by the install, outermost first
  std::vector<WrittenValue> values{};
};

// The root of the products of one context.
[[nodiscard]] platform::RegistryRoot product_root(bool per_machine);

// Installed products, this user's first.
[[nodiscard]] std::vector<ProductRecord> installed_products(const platform::Registry& registry);
[[nodiscard]] std::optional<ProductRecord> find_product(const platform::Registry& registry,
                                                        std::string_view product_code);

[[nodiscard]] platform::RegistryResult<void> save_product(platform::Registry& registry,
                                                          const ProductRecord& record);
[[nodiscard]] platform::RegistryResult<void> delete_product(platform::Registry& registry,
                                                            const ProductRecord& record);

}  // namespace vakro::standins
