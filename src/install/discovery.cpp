/*
 * Finds an installed copy of a product through the registry's uninstall entries and works out its
 * program file and version. discover_uninstall_entries matches entries by publisher and name, then
 * looks for the program through App Paths and, failing that, in likely folders. find_system_copy
 * takes the first entry whose program is an ordinary file and may refine the version from that
 * file. recorded_version_matches compares a stored version with such a result, so it has to follow
 * the same patch numbering as channel_build_of.
 */
#include "install/discovery.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <system_error>

#include "base/split.h"
#include "base/unicode.h"
#include "identity/maker.h"
#include "install/registry_text.h"
#include "platform/file_version.h"
#include "platform/folders.h"
#include "platform/system_registry.h"
#include "platform/windows_environment.h"

namespace vakro::install {
namespace {

namespace fs = std::filesystem;

// Order is priority: discover_uninstall_entries keeps the first entry of a key name, and
// find_system_copy takes the first usable one, so a machine-wide install wins over one of the
// current user.
constexpr std::array<platform::RegistryRoot, 3> kUninstallPlaces{
    platform::kLocalMachine64, platform::kLocalMachine32, platform::kCurrentUser};
constexpr std::array<platform::RegistryRoot, 3> kAppPathsPlaces{
    platform::kCurrentUser, platform::kLocalMachine64, platform::kLocalMachine32};

bool is_name_character(char32_t c) {
  if (c == U'-' || c == U'_') return true;
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  const auto category = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
  // Letter numbers and other numbers count too, so "²" stays, while blanks, dots and plus signs
  // go.
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

bool lists(const std::vector<std::string>& names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

// The channel numbers a build of X.Y.Z with revision R as X.Y.(Z * 100 + R).
constexpr std::uint64_t kRevisionsPerPatch = 100;

// The channel's build a program names: its file version X.Y.Z.R for the
// registered X.Y.Z, R from 1 to 99. None for any other file version (a
// program without one reads 0.0.0.0).
std::optional<catalog::SemanticVersion> channel_build_of(const catalog::SemanticVersion& registered,
                                                         const fs::path& program) {
  // The four-number file version has no place for a pre-release or build part, so such versions
  // stay as registered.
  if (!registered.pre_release.empty() || !registered.build.empty()) return std::nullopt;
  const std::string file_version = platform::read_file_version(program);
  const std::vector<std::string_view> parts = split_keep_empty(file_version, '.');
  if (parts.size() != 4) return std::nullopt;
  std::array<std::uint64_t, 4> numbers{};
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const std::string_view part = parts[index];
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), numbers[index]);
    // The whole part has to be digits: "7a" stops early, the empty part in "1..2.3" has nothing to
    // read, and a number beyond 64 bits gives an error.
    if (error != std::errc() || end != part.data() + part.size() || part.empty()) return std::nullopt;
  }
  const std::uint64_t revision = numbers[3];
  // Revision 0 is the registered version itself, and 100 would run into the next patch's range.
  if (numbers[0] != registered.major || numbers[1] != registered.minor || numbers[2] != registered.patch ||
      revision < 1 || revision >= kRevisionsPerPatch)
    return std::nullopt;
  catalog::SemanticVersion build = registered;
  build.patch = registered.patch * kRevisionsPerPatch + revision;
  return build;
}

bool status_readable(const fs::path& path) {
  std::error_code error;
  (void)fs::status(path, error);
  return !error;
}

// The first App Paths value, quotes at its ends removed, that names
// something whose status can be read.
std::optional<fs::path> app_paths_executable(const std::vector<std::string>& names,
                                             const platform::Registry& registry) {
  // Names are the outer loop, so the product id in any of the three places beats an install name
  // in the first.
  for (const std::string& name : names) {
    const std::string key = std::string(kAppPathsKey) + "\\" + name + ".exe";
    for (const platform::RegistryRoot place : kAppPathsPlaces) {
      const auto opened = registry.open_key(place, key);
      if (!opened) continue;
      // The empty name reads the key's default value, where App Paths keeps the program's path.
      const std::optional<std::string> value = read_registry_text(*opened, "");
      if (!value) continue;
      std::string_view path = *value;
      while (path.starts_with('"')) path.remove_prefix(1);
      while (path.ends_with('"')) path.remove_suffix(1);
      const fs::path executable(path);
      // An unusable value doesn't end the search. A folder would pass this test, which is why
      // find_system_copy checks for an ordinary file again.
      if (!executable.is_absolute() || !status_readable(executable)) continue;
      return executable;
    }
  }
  return std::nullopt;
}

}  // namespace

const platform::Registry& DiscoveryContext::registry_in_use() const {
  return registry != nullptr ? *registry : platform::machine_registry();
}

std::optional<std::string> DiscoveryContext::variable(std::string_view name) const {
  if (environment) return environment(name);
  return platform::windows_environment(platform::process_environment())(name);
}

std::optional<fs::path> DiscoveryContext::default_local_app_data() {
  return platform::data_home();
}

bool is_maker_publisher(std::string_view publisher) {
  return publisher == "Vakro" || publisher == identity::kCompanyName;
}

std::string reduce_to_name_characters(std::string_view text) {
  std::string reduced;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const char32_t c = unicode::next_code_point(text, at);
    // Copies the original bytes rather than encoding the character again: "My App 2.0" becomes
    // "MyApp20".
    if (is_name_character(c)) reduced += text.substr(start, at - start);
  }
  return reduced;
}

std::vector<std::string> executable_names(const catalog::KnownProduct& product, bool signed_channel) {
  // Order matters: App Paths and the candidate files are tried in this order, id first.
  std::vector<std::string> names{product.id};
  names.insert(names.end(), product.install_names.begin(), product.install_names.end());
  if (!signed_channel) return names;
  const auto add_reduced = [&](std::string_view name) {
    std::string reduced = reduce_to_name_characters(name);
    // Skips a name that reduces to nothing, which would give ".exe", and one already present, such
    // as a display name equal to the id.
    if (!reduced.empty() && !lists(names, reduced)) names.push_back(std::move(reduced));
  };
  add_reduced(product.display_name);
  for (const std::string& legacy : product.legacy_names) add_reduced(legacy);
  return names;
}

std::vector<std::string> executable_names(const catalog::KnownProduct& product) {
  return executable_names(product, catalog::current_brand().runtime_catalog);
}

std::vector<fs::path> program_files_roots(const DiscoveryContext& context) {
  std::vector<fs::path> roots;
  // A 32-bit process sees the x86 folder under ProgramFiles, and ProgramW6432 gives it the 64-bit
  // one. Two variables may name the same folder; the repeat just costs extra checks.
  for (const std::string_view name : {"ProgramW6432", "ProgramFiles", "ProgramFiles(x86)"}) {
    const std::optional<std::string> value = context.variable(name);
    if (!value) continue;
    fs::path root(*value);
    if (root.is_absolute()) roots.push_back(std::move(root));
  }
  // The per-user Programs folder is searched last, and for the signed channel alone.
  if (context.signed_channel && context.local_app_data && context.local_app_data->is_absolute())
    roots.push_back(*context.local_app_data / "Programs");
  return roots;
}

std::vector<fs::path> candidate_executables(const std::optional<fs::path>& install_folder,
                                            const std::vector<fs::path>& roots,
                                            const catalog::KnownProduct& product, bool signed_channel) {
  std::vector<fs::path> folders;
  if (install_folder) folders.push_back(*install_folder);
  for (const fs::path& root : roots) {
    folders.push_back(root / product.display_name);
    for (const std::string& legacy : product.legacy_names) folders.push_back(root / legacy);
  }
  const std::vector<std::string> names = executable_names(product, signed_channel);
  std::vector<fs::path> candidates;
  candidates.reserve(folders.size() * names.size());
  // Goes folder by folder, with all names in each. An install folder, two roots and one legacy
  // name make 1 + 2 * 2 = 5 folders; with three names that is 15 paths, none checked for existence
  // here.
  for (const fs::path& folder : folders) {
    for (const std::string& name : names) candidates.push_back(folder / (name + ".exe"));
  }
  return candidates;
}

bool is_ordinary_file(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // Links are followed, so a link to a regular file passes; folders and missing paths don't.
  return !error && fs::is_regular_file(status);
}

std::vector<UninstallEntry> discover_uninstall_entries(const catalog::KnownProduct& product,
                                                       const DiscoveryContext& context) {
  const platform::Registry& registry = context.registry_in_use();
  const std::vector<std::string> names = executable_names(product, context.signed_channel);
  std::optional<std::vector<fs::path>> roots;  // read once, when first needed
  std::vector<UninstallEntry> entries;
  for (const platform::RegistryRoot place : kUninstallPlaces) {
    const auto uninstall = registry.open_key(place, kUninstallKey);
    if (!uninstall) continue;
    for (std::uint32_t index = 0;; ++index) {
      const auto key_name = uninstall->subkey_name(index);
      if (!key_name) {
        // One subkey with an unusable name is skipped and the index moves on; stopping here would
        // hide the entries after it.
        if (key_name.error().code == platform::RegistryErrorCode::InvalidName) continue;
        break;  // the end, or a key that can no longer be read
      }
      const auto subkey = uninstall->open_subkey(*key_name);
      if (!subkey) continue;
      const std::string display_name = read_registry_text(*subkey, "DisplayName").value_or("");
      const std::optional<std::string> publisher = read_registry_text(*subkey, "Publisher");
      // Publisher and display name both have to match, so another maker's program of the same name
      // is passed over.
      if (!publisher || !is_maker_publisher(*publisher)) continue;
      if (display_name != product.display_name && !lists(product.legacy_names, display_name)) continue;
      if (std::ranges::any_of(entries,
                              [&](const UninstallEntry& found) { return found.key_name == *key_name; }))
        continue;
      UninstallEntry entry{.key_name = *key_name};
      if (const auto version = read_registry_text(*subkey, "DisplayVersion"))
        entry.version = catalog::parse_version_tag(*version);
      std::optional<fs::path> install_folder;
      // An absent, empty or relative location leaves install_folder unset, and the roots alone are
      // searched.
      if (auto location = read_registry_text(*subkey, "InstallLocation"); location && !location->empty()) {
        fs::path folder(std::move(*location));
        if (folder.is_absolute()) install_folder = std::move(folder);
      }
      // A hit here ends the search for this entry; the folders below are tried just when it gives
      // nothing.
      entry.executable = app_paths_executable(names, registry);
      if (!entry.executable) {
        if (!roots) roots = program_files_roots(context);
        for (fs::path& candidate :
             candidate_executables(install_folder, *roots, product, context.signed_channel)) {
          if (is_ordinary_file(candidate)) {
            entry.executable = std::move(candidate);
            break;
          }
        }
      }
      // Kept even without a program, so callers can see that the product is registered;
      // find_system_copy skips such entries.
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

std::optional<backend::DetectedInstall> find_installed_copy(const catalog::KnownProduct& product,
                                                            const DiscoveryContext& context) {
  std::optional<SystemCopy> found = find_system_copy(product, context);
  if (!found) return std::nullopt;
  return std::move(found->install);
}

std::optional<SystemCopy> find_system_copy(const catalog::KnownProduct& product,
                                           const DiscoveryContext& context) {
  for (UninstallEntry& entry : discover_uninstall_entries(product, context)) {
    if (!entry.executable || !is_ordinary_file(*entry.executable)) continue;
    std::optional<catalog::SemanticVersion> build;
    if (context.signed_channel && entry.version) build = channel_build_of(*entry.version, *entry.executable);
    const bool names_build = build.has_value();
    return SystemCopy{.install = {.location = entry.executable->string(),
                                  .identity = std::move(entry.key_name),
                                  .version = names_build ? std::move(build) : std::move(entry.version),
                                  .source = backend::InstallOrigin::WindowsInstaller},
                      .names_build = names_build};
  }
  return std::nullopt;
}

bool recorded_version_matches(std::string_view recorded, const SystemCopy& copy) {
  // With no system version there is nothing to contradict the record.
  if (!copy.install.version) return true;
  const std::optional<catalog::SemanticVersion> version = catalog::parse_version_tag(recorded);
  if (!version) return false;
  const catalog::SemanticVersion& system = *copy.install.version;
  if (catalog::compare_precedence(*version, system) == 0) return true;
  // When the system copy names its exact build, the comparison above has settled it, and
  // pre-releases have no patch numbering to fall back on.
  if (copy.names_build || !version->pre_release.empty() || !system.pre_release.empty()) return false;
  // The system may know just the base version: recorded 1.4.207 matches a registered 1.4.2 because
  // 207 / 100 is 2, while 1.4.307 gives 3 and doesn't.
  return version->major == system.major && version->minor == system.minor &&
         version->patch / kRevisionsPerPatch == system.patch;
}

}  // namespace vakro::install
