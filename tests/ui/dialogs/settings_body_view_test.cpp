// What the release feed's settings body shows and changes, without drawing.
#include "ui/state/settings_body_view.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/brand.h"
#include "support/state_fakes.h"
#include "text/language.h"

namespace vakro::ui::state {
namespace {

using model::PackageKind;

// The lookup result is dereferenced unchecked, so pass only codes the language table knows; "auto"
// and "xx" have no entry there and belong in calls that take the code itself.
const text::Language& language(std::string_view code) {
  return *text::language_by_code(code);
}

TEST(SettingsBodyView, LanguageLabels) {
  struct Case {
    std::string_view code;
    std::string_view current;
    std::string_view label;
  };
  // Codes the table does not know, the empty one included, read "Auto". German and Arabic show
  // their own name under English, while Japanese and Chinese show an English name and add their
  // own script only when they are the current language: "ja" is "Japanese" under "en" but gains
  // its native name under "ja".
  const std::vector<Case> table{
      {"auto", "en", "Auto"},
      {"xx", "en", "Auto"},
      {"", "de", "Auto"},
      {"de", "en", "Deutsch"},
      {"ar", "en", "العربية"},
      {"en", "ja", "English"},
      {"ja", "ja", "Japanese (日本語)"},
      {"ja", "en", "Japanese"},
      {"zh-CN", "ja", "Simplified Chinese"},
      {"zh-CN", "zh-CN", "Simplified Chinese (简体中文)"},
  };
  for (const Case& row : table) {
    EXPECT_EQ(language_option_label(row.code, language(row.current)), row.label)
        << row.code << " under " << row.current;
  }
}

TEST(SettingsBodyView, ChineseAndJapaneseFallBackToEnglishWithoutAFont) {
  // Both probes ignore the language they are asked about, so a row's outcome rests on the code and
  // on has_font alone.
  const CjkProbe no_font = [](const text::Language&) { return false; };
  const CjkProbe font = [](const text::Language&) { return true; };
  struct Case {
    std::string_view code;
    bool has_font;
    std::string_view resolved;
    bool warning;
  };
  // Without a font, "ja" and "zh-CN" resolve to "en" and raise the warning, while "de" and "ar"
  // stay as chosen and warn of nothing. "JA" resolving to "ja" shows that the lookup ignores case.
  const std::vector<Case> table{
      {"ja", false, "en", true},  {"ja", true, "ja", false},  {"zh-CN", false, "en", true},
      {"de", false, "de", false}, {"ar", false, "ar", false}, {"JA", true, "ja", false},
  };
  for (const Case& row : table) {
    const CjkProbe& probe = row.has_font ? font : no_font;
    EXPECT_EQ(resolve_language_choice(row.code, probe).code, row.resolved) << row.code;
    EXPECT_EQ(missing_font_warning(row.code, probe), row.warning) << row.code;
  }
  // A code outside the table follows the system's language.
  EXPECT_EQ(resolve_language_choice("auto", font).code, text::detected_language().code);
  // The expected value is asked of the system too, so the test holds whatever locale the machine
  // runs under.
  EXPECT_EQ(resolve_language_choice("xx", font).code, text::detected_language().code);
}

TEST(SettingsBodyView, OnlyNeverReadsAsAskedFor) {
  using settings::CheckEvery;
  // FourHours and Day can be stored although the chooser below does not offer them, so they must
  // still get a label; they share the one Hour has.
  for (const CheckEvery every : {CheckEvery::Hour, CheckEvery::FourHours, CheckEvery::Day}) {
    EXPECT_EQ(check_every_label(every), "Automatically");
  }
  EXPECT_EQ(check_every_label(CheckEvery::Never), "Only when I ask");
  // The order counts as well: Hour stands for the automatic choice and comes first.
  EXPECT_EQ(std::vector<CheckEvery>(check_every_choices().begin(), check_every_choices().end()),
            (std::vector<CheckEvery>{CheckEvery::Hour, CheckEvery::Never}));
}

TEST(SettingsBodyView, PackageFormatLists) {
  using Kinds = std::vector<std::optional<PackageKind>>;
  // Copying the returned range into a vector gives the expectations something that compares by
  // value and prints its elements on failure.
  const auto kinds = [](KindChooser chooser) {
    const auto span = chooser_kinds(chooser);
    return Kinds(span.begin(), span.end());
  };
  // The empty entry leads both lists and stands for the recommended choice. The rest differs by
  // chooser: TarGz is offered per user only, Flatpak for the system only, and AppImage moves from
  // second place to last.
  EXPECT_EQ(kinds(KindChooser::PerUser), (Kinds{std::nullopt, PackageKind::AppImage, PackageKind::TarGz,
                                                PackageKind::Deb, PackageKind::Rpm}));
  EXPECT_EQ(kinds(KindChooser::System), (Kinds{std::nullopt, PackageKind::Deb, PackageKind::Rpm,
                                               PackageKind::Flatpak, PackageKind::AppImage}));

  struct Case {
    std::optional<PackageKind> kind;
    std::string_view per_user;
    std::string_view system;
  };
  // Just three rows read differently in the two choosers: the recommended one, Deb and Rpm. Msi,
  // PortableZip and Dmg have labels although neither list above offers them.
  const std::vector<Case> table{
      {std::nullopt, "Per-user install (recommended)", "System package (recommended)"},
      {PackageKind::Msi, "Installer (.msi)", "Installer (.msi)"},
      {PackageKind::PortableZip, "Portable (.zip)", "Portable (.zip)"},
      {PackageKind::Dmg, "Disk image (.dmg)", "Disk image (.dmg)"},
      {PackageKind::AppImage, "AppImage", "AppImage"},
      {PackageKind::Deb, "Debian package (system install)", "Debian package (.deb)"},
      {PackageKind::Rpm, "RPM package (system install)", "RPM package (.rpm)"},
      {PackageKind::Flatpak, "Flatpak bundle", "Flatpak bundle"},
      {PackageKind::TarGz, "Tarball (.tar.gz)", "Tarball (.tar.gz)"},
  };
  for (const Case& row : table) {
    EXPECT_EQ(package_kind_label(row.kind, KindChooser::PerUser), row.per_user);
    EXPECT_EQ(package_kind_label(row.kind, KindChooser::System), row.system);
  }
}

TEST(SettingsBodyView, APreferenceKeepsOnlyItsFirstKind) {
  settings::Settings stored = settings::default_settings();
  // Two kinds are stored so that the cut shows: chosen_kind reads the front one, Rpm, and writing
  // it back drops Deb.
  stored.preferred_kinds = {PackageKind::Rpm, PackageKind::Deb};
  EXPECT_EQ(chosen_kind(stored), PackageKind::Rpm);
  keep_first_kind(stored, chosen_kind(stored));
  EXPECT_EQ(stored.preferred_kinds, std::vector<PackageKind>{PackageKind::Rpm});
  // No kind means an empty list, and an empty list reads back as no kind, so the recommended
  // choice survives the round trip.
  keep_first_kind(stored, std::nullopt);
  EXPECT_TRUE(stored.preferred_kinds.empty());
  EXPECT_EQ(chosen_kind(stored), std::nullopt);
}

TEST(SettingsBodyView, CommunityButtonsFollowTheRecordsLinks) {
  // The fields that decide the buttons are overwritten or reset, so the test does not depend on
  // what the built-in record holds.
  catalog::Brand brand = catalog::builtin_brand();
  brand.website = "https://vakro.example";
  brand.discord_link.reset();
  brand.code_host_link.reset();
  EXPECT_EQ(community_buttons(brand),
            (std::vector<CommunityButton>{{"Website", "https://vakro.example", false}}));
  // The website now falls between the two optional links: the order is Discord, website, code
  // host, whatever order the fields were set in. The flag is true for Discord alone.
  brand.discord_link = "https://chat.vakro.example/join";
  brand.code_host_link = "https://code.vakro.example/vakro";
  EXPECT_EQ(community_buttons(brand),
            (std::vector<CommunityButton>{{"Join the Discord", *brand.discord_link, true},
                                          {"Website", brand.website, false},
                                          {"GitHub", *brand.code_host_link, false}}));
  // No buttons take no width. One takes 24 and three take 80, which is 3 * 24 plus two gaps of 4;
  // the same sum for zero would give -4, so that case needs its own answer.
  EXPECT_EQ(social_strip_width(0), 0);
  EXPECT_EQ(social_strip_width(1), 24);
  EXPECT_EQ(social_strip_width(3), 80);
}

TEST(SettingsBodyView, ThemeSegmentsReverseWhenReadingRightToLeft) {
  EXPECT_EQ(theme_segment_order(false), (std::vector<std::uint8_t>{0, 1, 2}));  // system, dark, light
  // The values keep their meaning and only their order turns, so index 0 is still the system theme
  // when it is drawn last.
  EXPECT_EQ(theme_segment_order(true), (std::vector<std::uint8_t>{2, 1, 0}));
}

TEST(SettingsBodyView, TheLoginItemsFailureIsTheToastText) {
  testing::FakeShell shell;
  shell.autostart = false;
  EXPECT_EQ(change_autostart(shell, true), std::nullopt);
  EXPECT_EQ(shell.autostart, std::optional<bool>(true));
  // From here the fake refuses the change. The call is still recorded, but the stored state stays
  // true, which is what the last two checks tell apart.
  shell.autostart_error = "denied";
  EXPECT_EQ(change_autostart(shell, false),
            std::optional<std::string>("Couldn't change the login item: denied"));
  EXPECT_EQ(shell.autostart, std::optional<bool>(true));
  EXPECT_EQ(shell.autostart_calls, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace vakro::ui::state
