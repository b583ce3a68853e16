/*
 * Pins down the text form of the settings and what happens when that text is absent or unreadable.
 * Values go through serialize_settings and deserialize_settings and are compared as whole records,
 * so a field lost on either side shows up. A table of stored texts covers the decoder, which fills
 * absent fields from default_settings() and skips unknown names but refuses malformed or repeated
 * ones. The last groups cover putting the text into the persisted state, and load_settings, which
 * falls back to the defaults, logs the reason and keeps a copy of a refused text.
 */
#include "settings/settings.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/log.h"
#include "platform/system_fakes.h"
#include "platform/text_file.h"
#include "settings/persisted_state.h"
#include "settings/repository_list.h"
#include "support/named_rows.h"

namespace vakro::settings {
namespace {

constexpr std::string_view kLogTarget = "VakroLauncher::settings_file";

// The default record with its repository list emptied, as stored.
constexpr std::string_view kDefaultWithoutRepositories =
    R"((vakro:(automatic_checks:EveryHours,check_on_start:true,check_hours:6,auto_update_apps:{},)"
    R"(keep_installers:false,reduce_motion:false,repositories:[],navigation_visible:true,navigation_width:230,)"
    R"(selected_navigation:"all",seen_apps:[],seen_initialized:false,tray_notice_shown:false),view:Grid,)"
    R"(filter:All,sort:Suite,sort_descending:false,theme:System,language:"auto",close_to_tray:true,)"
    R"(show_on_current_desktop:true,check_every:Hour,auto_update:false,notify:true,prereleases:false,)"
    R"(preferred_kinds:[],dismissed_notices:[],notified:{},last_check:None,hidden:[]))";

// Takes its argument by value, so the caller's record keeps its repositories.
Settings without_repositories(Settings settings) {
  settings.vakro.repositories.clear();
  return settings;
}

// Uses EXPECT because ASSERT needs a function returning void. On failure the empty string lets the
// calling test go on to its own comparison.
std::string serialized(const Settings& settings) {
  auto text = serialize_settings(settings);
  EXPECT_TRUE(text.has_value());
  return text ? *text : std::string();
}

TEST(DefaultSettings, HoldTheBuiltInRepositoryAlone) {
  const Settings settings = default_settings();
  ASSERT_EQ(settings.vakro.repositories.size(), 1u);
  EXPECT_EQ(settings.vakro.repositories[0], builtin_repository());
  EXPECT_EQ(settings.vakro.selected_navigation, "all");
}

// The fixed text is compared in both directions, which catches a change to field names, order or
// defaults that a round trip alone would hide. The last check covers the full defaults, including
// the built-in repository that the fixed text leaves out.
TEST(DefaultSettings, EncodeToTheStoredTextAndReadBack) {
  const Settings settings = without_repositories(default_settings());
  EXPECT_EQ(serialized(settings), kDefaultWithoutRepositories);
  EXPECT_EQ(deserialize_settings(kDefaultWithoutRepositories), settings);
  EXPECT_EQ(deserialize_settings(serialized(default_settings())), default_settings());
}

// Looks for two pieces of the record, on either side of the address and key, so the test does not
// depend on those values. The nested records carry no type name.
TEST(SerializeSettings, WritesARepositoryInPlace) {
  const std::string text = serialized(default_settings());
  EXPECT_NE(text.find(R"(repositories:[(id:"vakro",name:(en:"Vakro repository",ar:"مستودع Vakro"),url:")"),
            std::string::npos);
  EXPECT_NE(text.find(R"(core:true,product_count:0,last_refresh:None,status:Offline,conflicts:[])],)"),
            std::string::npos);
}

// Each field gets a value other than its default. A field that is not written or not read would
// come back as its default, and only a different value makes that visible. Give a newly added
// field such a value here too.
TEST(SerializeSettings, EveryFieldReadsBackEqual) {
  Settings settings;
  settings.vakro.automatic_checks = AutoCheck::Weekly;
  settings.vakro.check_on_start = false;
  // The largest value a u16 holds.
  settings.vakro.check_hours = 65535;
  settings.vakro.auto_update_apps = {{"raded", false}, {"daduded", true}};
  settings.vakro.keep_installers = true;
  settings.vakro.reduce_motion = true;
  // Covers quotes inside a text, an invisible direction mark, the largest 64-bit count, a time
  // before the epoch and a repeated conflict, which must not be merged.
  RepositoryConfig extra{.id = "extra",
                         .name = {"Extra \"one\"", "مستودعَ\u200f"},
                         .url = "https://extra.example/repo.json",
                         .public_key = "key",
                         .enabled = false,
                         .core = false,
                         .product_count = 18446744073709551615u,
                         .last_refresh = -5,
                         .status = RepositoryStatus::SignatureInvalid,
                         .conflicts = {"p (main)", "p (main)"}};
  settings.vakro.repositories.push_back(extra);
  settings.vakro.navigation_visible = false;
  settings.vakro.navigation_width = 0;
  // The backslash has to be escaped when written, or it would start an escape when read back.
  settings.vakro.selected_navigation = "category:Photo\\Art";
  settings.vakro.seen_apps = {"b", "A", "a"};
  settings.vakro.seen_initialized = true;
  settings.vakro.tray_notice_shown = true;
  settings.view = ViewMode::Table;
  settings.filter = Filter::NotInstalled;
  settings.sort = SortKey::Released;
  settings.sort_descending = true;
  settings.theme = ThemeChoice::Light;
  settings.language = "ar";
  settings.close_to_tray = false;
  settings.show_on_current_desktop = false;
  settings.check_every = CheckEvery::FourHours;
  settings.auto_update = true;
  settings.notify = false;
  settings.prereleases = true;
  // The order and the repeated kind must both survive, since this is a list and not a set.
  settings.preferred_kinds = {PackageKind::TarGz, PackageKind::Msi, PackageKind::TarGz};
  // The second notice is a text of length one holding a NUL. Built from the literal "\0" it would
  // be empty and test nothing.
  settings.dismissed_notices = {"n'1", std::string(1, '\0')};
  settings.notified = {{"daduded", "1.2.0"}, {"", ""}};
  settings.last_check = 1'700'000'000;
  settings.hidden = {"vuzidoz"};

  EXPECT_EQ(deserialize_settings(serialized(settings)), settings);
}

// The older spelling is accepted on reading only; saving replaces it with Suite. The commas in the
// searched text make sure the whole field matches.
TEST(SerializeSettings, WritesAcceptedAliasesByTheirOwnName) {
  const auto settings = deserialize_settings("(sort:InspiredBy)");
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(settings->sort, SortKey::Suite);
  EXPECT_NE(serialized(*settings).find(",sort:Suite,"), std::string::npos);
}

// A stored text and what it decodes to: the defaults changed by `change`,
// or, without `change`, a failure whose message holds `error`.
struct DecodeCase {
  const char* name;
  std::string_view text;
  // An empty function marks a row that must fail. A row that must succeed without changing
  // anything needs kUnchanged instead.
  std::function<void(Settings&)> change;
  // Matched as a part of the message, so a row can leave out the position. Rows that succeed do
  // not use it.
  std::string_view error = {};
};

using rows::PrintTo;

class DecodeStored : public testing::TestWithParam<DecodeCase> {};

// Lenient means that absent fields take defaults and unknown names are skipped. A bad value in a
// known field still fails the whole text rather than falling back for that field alone.
TEST_P(DecodeStored, DecodesLeniently) {
  const auto decoded = deserialize_settings(GetParam().text);
  if (!GetParam().change) {
    ASSERT_FALSE(decoded.has_value());
    EXPECT_NE(decoded.error().message.find(GetParam().error), std::string::npos)
        << decoded.error().to_string();
    return;
  }
  ASSERT_TRUE(decoded.has_value()) << decoded.error().to_string();
  // Starting from the defaults means a row names just what its text changes. The built-in
  // repository stays in the expected record unless the text gives its own list.
  Settings expected = default_settings();
  GetParam().change(expected);
  EXPECT_EQ(*decoded, expected);
}

// A callable that does nothing, unlike nullptr, which would tell the test to expect a failure.
const auto kUnchanged = [](Settings&) {};

// Leaves the other fields at the defaults of RepositoryConfig, which is what a stored entry with
// only these two fields decodes to.
RepositoryConfig repository(std::string id, std::string url) {
  RepositoryConfig config;
  config.id = std::move(id);
  config.url = std::move(url);
  return config;
}

// Names are matched by exact case, so View is an unknown field and is skipped, while the variant
// `table` is an error. Range checks apply to known fields only: check_hours:70000 fails inside
// vakro but is skipped at the top level, where no such field exists. Skipped values must still be
// well formed. Localized differs from the other records in that leaving out `ar` is an error. Case
// names become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecodeStored,
    testing::Values(
        DecodeCase{"EmptyRecord", "()", kUnchanged}, DecodeCase{"NamedEmptyRecord", "Settings()", kUnchanged},
        DecodeCase{"OtherName", "Foo()", nullptr, "expected a record `Settings`, found `Foo`"},
        DecodeCase{"TextAfterTheRecord", "() ()", nullptr, "trailing characters"},
        DecodeCase{"RepeatedField", "(view:Table,view:Table)", nullptr,
                   "duplicate field `view` in `Settings`"},
        DecodeCase{"VariantInOtherCase", "(view:table)", nullptr,
                   "unknown variant `table` of `ViewMode`, expected one of `Grid`, `Table`"},
        DecodeCase{"OneField", "(view:Table)", [](Settings& s) { s.view = ViewMode::Table; }},
        DecodeCase{"FieldNameInOtherCaseIsSkipped", "(View:Table)", kUnchanged},
        DecodeCase{"SkippedNameBesideTheExactOne", "(View:Grid,view:Table)",
                   [](Settings& s) { s.view = ViewMode::Table; }},
        DecodeCase{"InspiredByIsSuite", "(sort:InspiredBy,sort_descending:true)",
                   [](Settings& s) { s.sort_descending = true; }},
        DecodeCase{
            "UnknownSortKey", "(sort:Inspired)", nullptr,
            "expected one of `InspiredBy`, `Suite`, `Name`, `Status`, `Installed`, `Latest`, `Released`"},
        DecodeCase{"NestedU16OutOfRange", "(vakro:(check_hours:70000))", nullptr, "out of range for u16"},
        DecodeCase{"TopLevelCheckHoursIsSkipped", "(check_hours:70000,view:Table)",
                   [](Settings& s) { s.view = ViewMode::Table; }},
        DecodeCase{"UnknownFieldWellFormed", R"((extra:[1,{"k":(a:2)}],theme:Dark))",
                   [](Settings& s) { s.theme = ThemeChoice::Dark; }},
        DecodeCase{"UnknownFieldIllFormed", R"((extra:[1,{"k":2),theme:Dark))", nullptr,
                   "expected `,` or `}`"},
        DecodeCase{"HiddenIsASet", R"((hidden:["daduded","raded","daduded"]))",
                   [](Settings& s) {
                     // The third element repeats the first and is absorbed without an error.
                     s.hidden = {"daduded", "raded"};
                   }},
        DecodeCase{"NotifiedKeepsTheLaterValue", R"((notified:{"a":"1","b":"2","a":"3"}))",
                   [](Settings& s) {
                     // A repeated map key is allowed and the later value wins, so "a" ends as "3".
                     // A repeated record field, by contrast, is refused.
                     s.notified = {{"a", "3"}, {"b", "2"}};
                   }},
        DecodeCase{"PreferredKindsKeepRepeats", "(preferred_kinds:[Deb,Deb,Rpm])",
                   [](Settings& s) {
                     s.preferred_kinds = {PackageKind::Deb, PackageKind::Deb, PackageKind::Rpm};
                   }},
        DecodeCase{"UnknownPackageKind", "(preferred_kinds:[Snap])", nullptr,
                   "unknown variant `Snap` of `PackageKind`"},
        DecodeCase{"LastCheckNone", "(last_check:None)", kUnchanged},
        DecodeCase{"LastCheckSome", "(last_check:Some(-1))", [](Settings& s) { s.last_check = -1; }},
        DecodeCase{"UnknownLanguageKept", R"((language:"xx"))", [](Settings& s) { s.language = "xx"; }},
        DecodeCase{"EmptyNestedRecord", "(vakro:())", kUnchanged},
        DecodeCase{"NamedNestedRecord", "(vakro:VaSettings(check_hours:0,navigation_width:65535))",
                   [](Settings& s) {
                     // Both ends of the u16 range decode as they stand; zero hours is neither
                     // refused nor raised.
                     s.vakro.check_hours = 0;
                     s.vakro.navigation_width = 65535;
                   }},
        DecodeCase{"EarlierSchedule", "(vakro:(automatic_checks:Daily))",
                   [](Settings& s) { s.vakro.automatic_checks = AutoCheck::Daily; }},
        DecodeCase{"AutoUpdateAppsKeepTheLaterValue", R"((vakro:(auto_update_apps:{"a":true,"a":false})))",
                   [](Settings& s) {
                     s.vakro.auto_update_apps = {{"a", false}};
                   }},
        DecodeCase{"SeenAppsIsASet", R"((vakro:(seen_apps:["daduded","raded","daduded"])))",
                   [](Settings& s) {
                     s.vakro.seen_apps = {"daduded", "raded"};
                   }},
        DecodeCase{"NoRepositories", "(vakro:(repositories:[]))",
                   [](Settings& s) { s.vakro.repositories.clear(); }},
        DecodeCase{
            "RepositoryWithIdAndUrlOnly",
            R"((vakro:(repositories:[(id:"x",url:"https://x"),RepositoryConfig(id:"x",url:"https://y")])))",
            [](Settings& s) {
              // Decoding keeps both entries although they share an id, and adds no built-in entry.
              // That repair belongs to ensure_core_repository.
              s.vakro.repositories = {repository("x", "https://x"), repository("x", "https://y")};
            }},
        DecodeCase{"RepositoryConflictsKeepRepeats",
                   R"x((vakro:(repositories:[(conflicts:["p (main)","p (main)"],zzz:1,)x"
                   R"(name:Localized(en:"E",ar:"ع",fr:"F"))])))",
                   [](Settings& s) {
                     // The unknown zzz and fr are skipped at both levels, the fields may come in
                     // another order than they are written in, and the repeated conflict stays.
                     RepositoryConfig config;
                     config.name = {"E", "ع"};
                     config.conflicts = {"p (main)", "p (main)"};
                     s.vakro.repositories = {config};
                   }},
        DecodeCase{"LocalizedWithoutAr", R"((vakro:(repositories:[(name:(en:"x"))])))", nullptr,
                   "missing field `ar` in `Localized`"},
        DecodeCase{"LocalizedEnTwice", R"((vakro:(repositories:[(name:(en:"x",en:"y",ar:"z"))])))", nullptr,
                   "duplicate field `en` in `Localized`"},
        DecodeCase{"StatusInOtherCase", "(vakro:(repositories:[(status:offline)]))", nullptr,
                   "unknown variant `offline` of `RepositoryStatus`, expected one of `Ok`, `OfflineCached`, "
                   "`SignatureInvalid`, `Expired`, `Unsupported`, `Offline`, `Disabled`"},
        DecodeCase{"RepeatedNestedField", "(vakro:(reduce_motion:true,reduce_motion:true))", nullptr,
                   "duplicate field `reduce_motion` in `VaSettings`"}),
    vakro::rows::row_name<DecodeCase>);

// The size staying at 2 shows that the value replaced the entry "settings" instead of adding a
// third one beside it.
TEST(SaveSettingsValue, ReplacesOnlyTheSettingsEntry) {
  auto state = PersistedState::parse(R"({"window": "geometry", "settings": "old"})");
  ASSERT_TRUE(state.has_value());
  Settings settings;
  settings.view = ViewMode::Table;
  save_settings_value(*state, settings);
  EXPECT_EQ(state->size(), 2u);
  EXPECT_EQ(state->text("window"), "geometry");
  // Stops the test here if the entry is absent, because the next line dereferences it.
  ASSERT_TRUE(state->text(kSettingsKey).has_value());
  EXPECT_EQ(deserialize_settings(*state->text(kSettingsKey)), settings);
}

// GoogleTest builds a new fixture for each test, so neither log records nor a rejected copy carry
// over from one test to the next.
class LoadSettings : public testing::Test {
 protected:
  // The tests pass this path without creating the file. The stored text is a separate argument,
  // and the path tells load_settings where a rejected copy goes.
  std::filesystem::path state_file() const { return folder_.path() / kPersistedStateFileName; }
  std::filesystem::path rejected_copy() const { return rejected_settings_path(state_file()); }

  log::Capture capture_;

 private:
  platform::testing::TemporaryFolder folder_;
};

// No stored text is an ordinary start, not a failure, so nothing is logged at any level.
TEST_F(LoadSettings, StartsFromTheDefaultsSilentlyWithoutAStoredText) {
  EXPECT_EQ(load_settings(std::nullopt, state_file(), platform::write_file_atomically), default_settings());
  EXPECT_TRUE(capture_.records().empty());
}

TEST_F(LoadSettings, DecodesTheStoredText) {
  EXPECT_EQ(load_settings("(theme:Dark)", state_file(), platform::write_file_atomically).theme,
            ThemeChoice::Dark);
  // An accepted text leaves no copy behind.
  EXPECT_FALSE(std::filesystem::exists(rejected_copy()));
}

TEST_F(LoadSettings, KeepsARejectedTextBesideTheFile) {
  constexpr std::string_view kFirst = "(view:table)";
  // The repeated field is on the second line, after one space. The reader reports the position
  // just past the name, so " view" gives column 5.
  constexpr std::string_view kSecond = "(view:Table,\n view:Table)";

  // A refused text yields the defaults as a whole. The reason and position are logged at Debug,
  // and the path of the copy at Warn.
  EXPECT_EQ(load_settings(kFirst, state_file(), platform::write_file_atomically), default_settings());
  EXPECT_TRUE(capture_.contains(log::Level::Debug, kLogTarget, "unknown variant `table` of `ViewMode`"));
  EXPECT_TRUE(capture_.contains(log::Level::Debug, kLogTarget, "at line 1 column 11"));
  EXPECT_TRUE(capture_.contains(log::Level::Warn, kLogTarget, rejected_copy().string()));
  // The copy holds the refused text unchanged, so its contents can still be recovered by hand.
  EXPECT_EQ(platform::read_text_file(rejected_copy()), std::string(kFirst));

  // One copy: the next rejected text replaces it.
  EXPECT_EQ(load_settings(kSecond, state_file(), platform::write_file_atomically), default_settings());
  EXPECT_TRUE(capture_.contains(log::Level::Debug, kLogTarget, "at line 2 column 5"));
  EXPECT_EQ(platform::read_text_file(rejected_copy()), std::string(kSecond));
}

// With no state file there is no place to put a copy beside it, but the reason is still logged.
TEST_F(LoadSettings, RejectsWithoutACopyWhenThereIsNoFile) {
  EXPECT_EQ(load_settings("Foo()", std::nullopt, platform::write_file_atomically), default_settings());
  EXPECT_TRUE(capture_.contains(log::Level::Debug, kLogTarget, "found `Foo`"));
  EXPECT_FALSE(std::filesystem::exists(rejected_copy()));
}

}  // namespace
}  // namespace vakro::settings
