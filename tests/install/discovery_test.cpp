// Installed-app discovery over a registry and folders of the test's own.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "catalog/catalog_lookup.h"
#include "identity/maker.h"
#include "install/discovery.h"
#include "install/registry_text.h"
#include "platform/system_fakes.h"
#include "support/named_rows.h"
#include "support/temporary_folder.h"

namespace vakro::install {
namespace {
namespace fs = std::filesystem;
using platform::RegistryValue;
using rows::PrintTo;
using rows::row_name;

// The built-in Photo app: display name "Vakro Photo", install names
// "VakroPhoto" and "Vakro-Photo", legacy names "DaDuded" and "VakroPhoto".
const catalog::KnownProduct& photo() {
  // The tests rely on the catalog having a row with this identifier.
  return *catalog::known_product("daduded");
}

TEST(ExecutableNames, PhotoAppWithAndWithoutTheSignedChannel) {
  // The identifier comes first, then the install names, then the legacy names. VakroPhoto is both
  // an install and a legacy name but is listed once, at its first place.
  EXPECT_EQ(executable_names(photo(), true),
            (std::vector<std::string>{"daduded", "VakroPhoto", "Vakro-Photo", "DaDuded"}));
  // Without the signed channel the legacy names fall away; VakroPhoto stays because it is an
  // install name too.
  EXPECT_EQ(executable_names(photo(), false),
            (std::vector<std::string>{"daduded", "VakroPhoto", "Vakro-Photo"}));
  // Letters and digits of any script stay; so do "-" and "_".
  EXPECT_EQ(reduce_to_name_characters("Vakro Фото-3D_x! ١٢ (β)"), "VakroФото-3D_x١٢β");
  // A name with no usable character becomes empty.
  EXPECT_EQ(reduce_to_name_characters(" .!"), "");
}

TEST(CandidateExecutables, InstallFolderThenEachRootByDisplayAndLegacyNames) {
  const std::vector<fs::path> candidates = candidate_executables(fs::path("/opt/p"), {"/pf"}, photo(), true);
  // Four names in each of four folders make 16: the install folder, then under /pf the display
  // name and the two legacy names.
  ASSERT_EQ(candidates.size(), 16u);
  EXPECT_EQ(candidates[0], "/opt/p/daduded.exe");
  EXPECT_EQ(candidates[3], "/opt/p/DaDuded.exe");
  EXPECT_EQ(candidates[4], "/pf/Vakro Photo/daduded.exe");
  EXPECT_EQ(candidates[8], "/pf/DaDuded/daduded.exe");
  // Index 13 is the second name of the fourth folder: 3 * 4 + 1.
  EXPECT_EQ(candidates[13], "/pf/VakroPhoto/VakroPhoto.exe");
  // Three names in three folders under two roots make 18. Without the signed channel the legacy
  // file names go, but the legacy folders are still searched.
  EXPECT_EQ(candidate_executables(std::nullopt, {"/a", "/b"}, photo(), false).size(), 18u);
}

struct TextRow {
  const char* name;
  RegistryValue value;
  // No value means that the registry value doesn't count as text.
  std::optional<std::string> text;
};

class RegistryText : public ::testing::TestWithParam<TextRow> {};

TEST_P(RegistryText, ReadsTheThreeTextTypes) {
  EXPECT_EQ(registry_text(GetParam().value), GetParam().text);
}

const std::vector<std::string> kParts{"one", "two"};

// A text followed by more NULs than Windows writes.
RegistryValue sz_with_extra_nuls() {
  RegistryValue value = RegistryValue::sz("a");
  // Four bytes are two more UTF-16 NULs after the one that ends the text.
  value.data.insert(value.data.end(), 4, 0);
  return value;
}

// Built in a function: GCC 12 at -O3 takes the registry values of a
// ::testing::Values list for uninitialised.
std::vector<TextRow> text_rows() {
  // The type decides, not the bytes: the binary row holds what would read as "a" in UTF-16 and is
  // absent all the same. An expandable text keeps its %ProgramFiles% as written.
  return {
      TextRow{"string", RegistryValue::sz("Vakro"), "Vakro"},
      TextRow{"expandable_not_expanded", RegistryValue::expand_sz("%ProgramFiles%\\x"), "%ProgramFiles%\\x"},
      TextRow{"multi_joined_by_line_feeds", RegistryValue::multi_sz(kParts), "one\ntwo"},
      TextRow{"extra_nuls_dropped", sz_with_extra_nuls(), "a"},
      TextRow{"number_is_absent", RegistryValue::dword(1), std::nullopt},
      TextRow{"binary_is_absent", RegistryValue::binary(std::vector<std::uint8_t>{'a', 0}), std::nullopt}};
}

INSTANTIATE_TEST_SUITE_P(Rows, RegistryText, ::testing::ValuesIn(text_rows()), row_name<TextRow>);

// Fixture with a registry in memory, a map in place of the environment, and real files in a
// temporary folder. A test registers the product, puts files where a search may look, and runs the
// discovery through context().
class DiscoveryTest : public ::testing::Test {
 protected:
  DiscoveryTest() {
    for (const char* root : {"Program Files", "Program Files (x86)", "local"})
      fs::create_directories(path(root));
    // The variables that lead to the program folders, pointing into the test's folder so that
    // nothing installed on the machine is found.
    variables_ = {{"ProgramW6432", path("Program Files").string()},
                  {"ProgramFiles", path("Program Files").string()},
                  {"ProgramFiles(x86)", path("Program Files (x86)").string()}};
  }

  fs::path path(std::string_view name) const { return folder_.path() / name; }
  // Creates a file together with its folders. Its two bytes are no whole program, so no file
  // version can be read from it.
  fs::path file(std::string_view name) const {
    fs::create_directories(path(name).parent_path());
    std::ofstream(path(name)) << "MZ";
    return path(name);
  }
  // The context refers to the registry and the variables of the fixture rather than copying them,
  // so later changes are seen and it mustn't outlive the test.
  DiscoveryContext context(bool signed_channel = true) {
    return {.registry = &registry_,
            .environment = [this](std::string_view name) -> std::optional<std::string> {
              // Names are looked up exactly as given, letter case included.
              const auto found = variables_.find(std::string(name));
              if (found == variables_.end()) return std::nullopt;
              return found->second;
            },
            .local_app_data = path("local"),
            .signed_channel = signed_channel};
  }
  // An Uninstall entry of the product with these values in place of the
  // defaults (Publisher "Vakro", DisplayName "Vakro Photo"); a value of
  // type None is left out.
  void registration(platform::RegistryRoot root, std::string_view key,
                    std::map<std::string, RegistryValue> values = {}) {
    // try_emplace() leaves a value the test gave alone. That includes one of type None, which
    // holds the place against the default here and is then skipped below.
    values.try_emplace("Publisher", RegistryValue::sz("Vakro"));
    values.try_emplace("DisplayName", RegistryValue::sz("Vakro Photo"));
    const std::string name = std::string(kUninstallKey) + "\\" + std::string(key);
    // A failed ASSERT leaves only this helper; the test itself goes on.
    ASSERT_TRUE(registry_.create_key(root, name));
    for (const auto& [value_name, value] : values) {
      if (value.type != platform::ValueType::None) {
        ASSERT_TRUE(registry_.set_value(root, name, value_name, value));
      }
    }
  }
  // The path is the key's default value, the one with the empty name, as App Paths has it.
  void app_path(platform::RegistryRoot root, std::string_view exe, std::string_view value) {
    ASSERT_TRUE(registry_.set_value(root, std::string(kAppPathsKey) + "\\" + std::string(exe), "",
                                    RegistryValue::sz(value)));
  }
  // Key names in the order of discovery, so comparisons check the order as well as the choice.
  std::vector<std::string> keys(const DiscoveryContext& context) {
    std::vector<std::string> names;
    for (const UninstallEntry& entry : discover_uninstall_entries(photo(), context))
      names.push_back(entry.key_name);
    return names;
  }

  test_support::TemporaryFolder folder_;
  platform::testing::MemoryRegistry registry_;
  std::map<std::string, std::string> variables_;
};

TEST_F(DiscoveryTest, OnlyTheMakersRegistrationsOfTheProduct) {
  // Each of the {A} entries misses in one respect: the publisher's letter case, no publisher, a
  // publisher that isn't text, a longer display name, and no display name.
  registration(platform::kLocalMachine64, "{A1}", {{"Publisher", RegistryValue::sz("vakro")}});
  registration(platform::kLocalMachine64, "{A2}", {{"Publisher", RegistryValue{}}});
  registration(platform::kLocalMachine64, "{A3}", {{"Publisher", RegistryValue::dword(1)}});
  registration(platform::kLocalMachine64, "{A4}", {{"DisplayName", RegistryValue::sz("Vakro Photo Pro")}});
  registration(platform::kLocalMachine64, "{A5}", {{"DisplayName", RegistryValue{}}});
  // The full company name counts as publisher just as "Vakro" does, and a legacy name counts as
  // display name.
  registration(platform::kLocalMachine64, "{B1}",
               {{"Publisher", RegistryValue::sz(identity::kCompanyName)},
                {"DisplayName", RegistryValue::sz("DaDuded")}});
  registration(platform::kLocalMachine64, "{B2}");
  EXPECT_EQ(identity::kCompanyName.size(), 28u);
  EXPECT_EQ(keys(context()), (std::vector<std::string>{"{B1}", "{B2}"}));
}

TEST_F(DiscoveryTest, AKeyNameIsListedOnceFromTheFirstPlace) {
  // Written in another order than the discovery reads, so the result can't come from the order of
  // creation.
  registration(platform::kCurrentUser, "{K}", {{"DisplayVersion", RegistryValue::sz("1.0.0")}});
  registration(platform::kLocalMachine32, "{L}");
  registration(platform::kLocalMachine64, "{K}", {{"DisplayVersion", RegistryValue::sz("v1.2")}});
  const std::vector<UninstallEntry> entries = discover_uninstall_entries(photo(), context());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].key_name, "{K}");
  // The version is that of the 64-bit machine entry, so this place is read before the current
  // user's. "v1.2" reads as 1.2.0.
  EXPECT_EQ(entries[0].version, catalog::parse_version_tag("1.2.0"));
  EXPECT_EQ(entries[1].key_name, "{L}");
}

TEST_F(DiscoveryTest, AnUnreadableVersionStillFindsTheCopy) {
  const fs::path exe = file("Program Files/Vakro Photo/daduded.exe");
  registration(platform::kCurrentUser, "{K}", {{"DisplayVersion", RegistryValue::sz("nightly")}});
  // "nightly" can't be parsed, so the version stays empty while the location and the identity are
  // still given.
  EXPECT_EQ(
      find_installed_copy(photo(), context()),
      (backend::DetectedInstall{
          .location = exe.string(), .identity = "{K}", .source = backend::InstallOrigin::WindowsInstaller}));
}

TEST_F(DiscoveryTest, AppPathsValueIsUsedWithoutItsQuotes) {
  // photo.exe is none of the product's executable names, so only the App Paths value can lead to
  // it.
  const fs::path exe = file("elsewhere/photo.exe");
  // A second copy that the Program Files search would find; the App Paths entry must win over it.
  file("Program Files/Vakro Photo/daduded.exe");
  registration(platform::kLocalMachine64, "{K}");
  // Stored with quotes around the path, while the location expected below has none.
  app_path(platform::kLocalMachine32, "Vakro-Photo.exe", fmt::format("\"{}\"", exe.string()));
  const auto copy = find_installed_copy(photo(), context());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->location, exe.string());
}

TEST_F(DiscoveryTest, AnAppPathsFolderIsListedButNeverDetected) {
  fs::create_directories(path("folder"));
  file("Program Files/Vakro Photo/daduded.exe");  // not looked for
  registration(platform::kLocalMachine64, "{K}");
  app_path(platform::kCurrentUser, "daduded.exe", path("folder").string());
  const std::vector<UninstallEntry> entries = discover_uninstall_entries(photo(), context());
  ASSERT_EQ(entries.size(), 1u);
  // The listing takes the App Paths value as it stands, though it names a folder.
  EXPECT_EQ(entries[0].executable, path("folder"));
  // Detection wants a file. The search also ends with the App Paths value and doesn't fall back to
  // the copy in Program Files.
  EXPECT_EQ(find_installed_copy(photo(), context()), std::nullopt);
}

TEST_F(DiscoveryTest, RelativePathsAreNeverTakenAgainstTheWorkingFolder) {
  // Files that the relative paths would reach from the working folder set below, so a wrong lookup
  // would find them.
  file("apps/daduded.exe");
  file("apps/Vakro Photo/daduded.exe");
  const fs::path working = fs::current_path();
  fs::current_path(folder_.path());
  registration(platform::kLocalMachine64, "{K}", {{"InstallLocation", RegistryValue::sz("apps")}});
  app_path(platform::kCurrentUser, "daduded.exe", "apps/daduded.exe");
  // Replaces all the variables, leaving one root, and that one relative.
  variables_ = {{"ProgramFiles", "apps"}};
  const std::vector<UninstallEntry> entries = discover_uninstall_entries(photo(), context());
  const auto copy = find_installed_copy(photo(), context());
  // Restored before the checks, because a failed ASSERT returns at once and would leave the
  // process in a folder about to be removed.
  fs::current_path(working);
  ASSERT_EQ(entries.size(), 1u);
  // The registration is still listed, but without an executable.
  EXPECT_EQ(entries[0].executable, std::nullopt);
  EXPECT_EQ(copy, std::nullopt);
  // The relative root is dropped, and only the folder for programs under the local app data is
  // left.
  EXPECT_EQ(program_files_roots(context()), (std::vector<fs::path>{path("local") / "Programs"}));
}

TEST_F(DiscoveryTest, FoundInAProgramFilesFolderByALegacyName) {
  // A legacy name for the folder and another for the file, under the 32-bit root.
  const fs::path exe = file("Program Files (x86)/VakroPhoto/DaDuded.exe");
  registration(platform::kLocalMachine32, "{K}", {{"DisplayVersion", RegistryValue::sz("3.1")}});
  const auto copy = find_installed_copy(photo(), context());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->location, exe.string());
  EXPECT_EQ(copy->version, catalog::parse_version_tag("3.1.0"));
  // Without the signed channel the VakroPhoto folder is still searched, but not for DaDuded.exe.
  EXPECT_EQ(find_installed_copy(photo(), context(false)), std::nullopt) << "DaDuded is a signed-road name";
}

TEST_F(DiscoveryTest, InstallFolderAndLinksToFiles) {
  // The target has another name, so the file can be found only through the link.
  const fs::path target = file("real/app.bin");
  fs::create_directories(path("install"));
  fs::create_symlink(target, path("install/Vakro-Photo.exe"));
  // An expandable text serves as install location as well as a plain one.
  registration(platform::kCurrentUser, "{K}",
               {{"InstallLocation", RegistryValue::expand_sz(path("install").string())}});
  const auto copy = find_installed_copy(photo(), context());
  ASSERT_TRUE(copy);
  // The location is the link's own path, not its target's.
  EXPECT_EQ(copy->location, path("install/Vakro-Photo.exe").string());
}

TEST_F(DiscoveryTest, TheFirstRegistrationWithAnExecutableWins) {
  // An install folder that exists but holds no executable.
  fs::create_directories(path("empty"));
  const fs::path exe = file("second/daduded.exe");
  registration(platform::kLocalMachine64, "{A}",
               {{"InstallLocation", RegistryValue::sz(path("empty").string())}});
  registration(platform::kLocalMachine64, "{B}",
               {{"InstallLocation", RegistryValue::sz(path("second").string())},
                {"DisplayVersion", RegistryValue::sz("2.0.1")}});
  EXPECT_EQ(keys(context()), (std::vector<std::string>{"{A}", "{B}"}));
  // {A} comes first but leads to no file, so it is passed over. The identity and version are then
  // those of {B}, not a mixture of the two.
  EXPECT_EQ(find_installed_copy(photo(), context()),
            (backend::DetectedInstall{.location = exe.string(),
                                      .identity = "{B}",
                                      .version = catalog::parse_version_tag("2.0.1"),
                                      .source = backend::InstallOrigin::WindowsInstaller}));
}

TEST_F(DiscoveryTest, LocalProgramsFolderOnlyOnTheSignedRoad) {
  // The folder is under the local app data, whose Programs folder is a root on the signed road
  // only.
  const fs::path exe = file("local/Programs/Vakro Photo/Vakro-Photo.exe");
  registration(platform::kCurrentUser, "{K}");
  ASSERT_TRUE(find_installed_copy(photo(), context()));
  EXPECT_EQ(find_installed_copy(photo(), context())->location, exe.string());
  EXPECT_EQ(find_installed_copy(photo(), context(false)), std::nullopt);
}

// Windows Installer registers the app's own version; the maker's program
// carries the build's file version, the app's version and the packaging
// revision, which the channel numbers X.Y.(Z * 100 + R). Only on the signed
// road, and only when the two agree, does the copy read as that build.
struct BuildRow {
  const char* name;
  // The DisplayVersion that the Uninstall entry carries.
  std::string registered;
  bool stamped = true;  // the program names build 1.0.0 revision 4
  bool signed_channel = true;
  // The version that the copy must read as, in the channel's numbering when it names a build.
  std::string version;
  // Whether the version is that of one build and not just the app's own.
  bool names_build = false;
};

// Joins the registry and folders of the discovery tests with one row per run.
class SystemCopyVersion : public DiscoveryTest, public ::testing::WithParamInterface<BuildRow> {};

TEST_P(SystemCopyVersion, TheProgramsFileVersionNamesTheChannelsBuild) {
  const BuildRow& row = GetParam();
  const fs::path exe = path("Program Files/Vakro Photo/daduded.exe");
  fs::create_directories(exe.parent_path());
  if (row.stamped) {
    // A program with a real file version; the other branch writes a file that has none.
    fs::copy_file(fs::path(VAKRO_TEST_PACKAGES) / "photo-1.0-r4" / "payload.exe", exe);
  } else {
    file("Program Files/Vakro Photo/daduded.exe");
  }
  registration(platform::kCurrentUser, "{K}", {{"DisplayVersion", RegistryValue::sz(row.registered)}});
  const std::optional<SystemCopy> copy = find_system_copy(photo(), context(row.signed_channel));
  ASSERT_TRUE(copy);
  ASSERT_TRUE(copy->install.version);
  EXPECT_EQ(copy->install.version->to_string(), row.version);
  EXPECT_EQ(copy->names_build, row.names_build);
  // The plain search must give the same install as the one that also tells whether the build is
  // known.
  EXPECT_EQ(find_installed_copy(photo(), context(row.signed_channel)), copy->install);
}

// In the first row the registered 1.0.0 agrees with the program's 1.0.0 revision 4, so the copy
// reads as 1.0.(0 * 100 + 4) = 1.0.4. In the others the file version is missing, disagrees with
// 2.0.0 or with the pre-release, or isn't used off the signed road, and the registered version
// stands.
INSTANTIATE_TEST_SUITE_P(
    Rows, SystemCopyVersion,
    ::testing::Values(BuildRow{"the_build", "1.0.0", true, true, "1.0.4", true},
                      BuildRow{"no_file_version", "1.0.0", false, true, "1.0.0", false},
                      BuildRow{"another_version_registered", "2.0.0", true, true, "2.0.0", false},
                      BuildRow{"a_pre_release_registered", "1.0.0-rc.1", true, true, "1.0.0-rc.1", false},
                      BuildRow{"release_feed_road", "1.0.0", true, false, "1.0.0", false}),
    row_name<BuildRow>);

// A version the launcher recorded names the system's copy when it is that
// version, or, when the system knows the app's version only, any build of
// it.
TEST(RecordedVersion, NamesTheCopyTheSystemHas) {
  // Builds the system's side of a row; no text gives a copy whose version is unknown.
  const auto copy = [](std::optional<std::string> version, bool names_build) {
    return SystemCopy{.install = {.version = version ? catalog::parse_version_tag(*version) : std::nullopt},
                      .names_build = names_build};
  };
  struct Row {
    const char* recorded;
    SystemCopy system;
    bool matches;
  };
  // When the build is known, the versions must be equal: 1.0.104 is revision 4 of 1.0.1 and still
  // doesn't match 1.0.1. When it isn't, the last number is divided by 100: 1.0.4 gives 1.0.0 and
  // matches, while 2.0.4 gives 2.0.0 and doesn't. An unreadable record doesn't match, and a copy
  // of unknown version doesn't contradict the record.
  const Row rows[] = {
      {"1.0.4", copy("1.0.4", true), true},       {"v1.0.4", copy("1.0.4", true), true},
      {"1.0.3", copy("1.0.4", true), false},      {"1.0.4", copy("1.0.0", false), true},
      {"1.0.0", copy("1.0.0", false), true},      {"2.0.4", copy("1.0.0", false), false},
      {"1.0.104", copy("1.0.1", true), false},    {"nightly", copy("1.0.0", false), false},
      {"1.0.4", copy(std::nullopt, false), true},
  };
  for (const Row& row : rows) {
    // The rows have no names, so a failure shows the two versions instead.
    SCOPED_TRACE(fmt::format("{} against {}", row.recorded,
                             row.system.install.version ? row.system.install.version->to_string() : "none"));
    EXPECT_EQ(recorded_version_matches(row.recorded, row.system), row.matches);
  }
}

}  // namespace
}  // namespace vakro::install
