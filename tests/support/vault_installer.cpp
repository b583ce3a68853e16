// Stands in for the vault app's own installer. Run as any name but
// "uninstall.exe" it installs: it ends at once with the code in
// VAKRO_VAULT_EXIT when that is set and not 0; otherwise it places
// "vuzidoz-app.exe" and "uninstall.exe" (copies of itself) in the folder
// VAKRO_VAULT_FOLDER and writes the "Korvessa VuZidoz" Uninstall entry of
// this user with the version VAKRO_VAULT_VERSION. Run as "uninstall.exe" it
// undoes that. The registry is the user's registry stand-in.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file_registry.h"
#include "platform/system_registry.h"

namespace {

namespace fs = std::filesystem;
using vakro::platform::kCurrentUser;
using vakro::platform::RegistryValue;

constexpr std::string_view kEntry =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvessa VuZidoz";

std::string variable(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string(fallback);
}

}  // namespace

int main(int, char** argv) {
  const auto folder = vakro::platform::registry_folder();
  if (!folder) return 2;
  vakro::platform::FileRegistry registry(*folder);
  const fs::path self = fs::read_symlink("/proc/self/exe");
  if (fs::path(argv[0]).filename() == "uninstall.exe") {
    std::error_code ignored;
    fs::remove(self.parent_path() / "vuzidoz-app.exe", ignored);
    fs::remove(self, ignored);
    return registry.delete_key(kCurrentUser, kEntry) ? 0 : 4;
  }
  if (const int code = std::atoi(variable("VAKRO_VAULT_EXIT", "0").c_str()); code != 0) return code;
  const fs::path target = variable("VAKRO_VAULT_FOLDER", "");
  if (target.empty()) return 3;
  fs::create_directories(target);
  for (const char* name : {"vuzidoz-app.exe", "uninstall.exe"})
    fs::copy_file(self, target / name, fs::copy_options::overwrite_existing);
  bool ok = registry.create_key(kCurrentUser, kEntry).has_value();
  ok = ok && registry.set_value(kCurrentUser, kEntry, "DisplayName", RegistryValue::sz("Korvessa VuZidoz"));
  ok = ok && registry.set_value(kCurrentUser, kEntry, "Publisher", RegistryValue::sz("Vakro"));
  ok = ok && registry.set_value(kCurrentUser, kEntry, "DisplayVersion",
                                RegistryValue::sz(variable("VAKRO_VAULT_VERSION", "1.5.0")));
  ok = ok && registry.set_value(kCurrentUser, kEntry, "InstallLocation", RegistryValue::sz(target.string()));
  return ok ? 0 : 4;
}
