// Building the window state and its toasts. Cases that install a catalogue
// record rely on CTest running each case in a process of its own.
#include "ui/state/launcher_app.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <gtest/gtest.h>

#include "catalog/brand.h"
#include "support/named_rows.h"
#include "support/scoped_environment.h"
#include "support/state_fakes.h"
#include "text/language.h"
#include "ui/state/launcher_update_view.h"

namespace vakro::ui::state {
namespace {

using rows::PrintTo;
using rows::row_name;
using namespace testing;

// Builds the window state either through StateFixture or by calling build_launcher_app with a fake
// frame context, a fake host, settings and an environment lookup, then reads the fields back. The
// builder takes its rows from the brand in force at that moment, so a brand has to be installed
// before the state is built. Toasts are pushed onto the same state with the context's clock as the
// time base. The last case drives offer_launcher_update and set_build_machine, each of which
// refreshes the picked builds that launcher_update_view later reads.
TEST(BuildLauncherApp, OneRowPerProductAndTheHostsFlags) {
  StateFixture fixture(settings::default_settings(), {"Show in Files", true, true});
  const catalog::Brand& brand = catalog::current_brand();
  // Asserted rather than expected: the loop indexes apps by the brand's product count, so a
  // shorter list would be read past its end.
  ASSERT_EQ(fixture.app.apps.size(), brand.products.size());
  for (std::size_t i = 0; i < brand.products.size(); ++i) {
    // Pointer identity, not equality: a row refers into the catalogue record, so that record has
    // to stay alive as long as its rows are used.
    EXPECT_EQ(fixture.app.apps[i].product, &brand.products[i]);
    EXPECT_EQ(stage_of(fixture.app.apps[i].job_phase), JobStage::Idle);
    EXPECT_EQ(fixture.app.apps[i].release_source, ReleaseSource::Neither);
  }
  EXPECT_EQ(fixture.app.reveal_label, "Show in Files");
  EXPECT_TRUE(fixture.app.can_install);
  EXPECT_TRUE(fixture.app.can_self_update);
  // The fixture was given no platform bytes, so this pair is what the fake host reports by
  // default. Later cases lean on it as Windows x64.
  EXPECT_EQ(fixture.app.platform_index, model::PlatformOs::Windows);
  EXPECT_EQ(fixture.app.platform_variant, model::PlatformArch::X64);
  EXPECT_EQ(stage_of(fixture.app.launcher_operation), JobStage::Idle);
  EXPECT_TRUE(fixture.app.was_focused);
  // Empty means that nothing has been applied yet, which stays distinct from having applied some
  // particular theme or motion setting.
  EXPECT_EQ(fixture.app.theme_applied, std::nullopt);
  EXPECT_EQ(fixture.app.motion_applied, std::nullopt);
  EXPECT_FALSE(fixture.app.allow_unsigned);
}

TEST(StageOf, EachProgressStepNamesItsOwnStage) {
  namespace progress = backend::progress;
  // An empty optional stands for a row without a job, which is why Idle has no progress step of
  // its own.
  const std::pair<std::optional<InstallProgress>, JobStage> cases[] = {
      {std::nullopt, JobStage::Idle},
      {progress::Downloading{.received = 1, .total = 2}, JobStage::Downloading},
      {progress::Reconnecting{}, JobStage::Reconnecting},
      {progress::Verifying{}, JobStage::Verifying},
      {progress::Waiting{}, JobStage::Waiting},
      {progress::Installing{}, JobStage::Installing},
      {progress::Removing{}, JobStage::Removing},
      {progress::AwaitingApproval{}, JobStage::AwaitingApproval},
  };
  // The variant's index identifies a failing row. variant_npos takes its place for the empty row,
  // where reading the index would dereference an empty optional.
  for (const auto& [step, stage] : cases)
    EXPECT_EQ(stage_of(step), stage) << (step ? step->index() : std::variant_npos);
}

TEST(BuildLauncherApp, FirstRunMarksEveryProductSeenOnce) {
  StateFixture first;
  const settings::VaSettings& vakro = first.app.settings.vakro;
  EXPECT_TRUE(vakro.seen_initialized);
  EXPECT_EQ(vakro.seen_apps.size(), catalog::current_brand().products.size());
  // Seen apps are stored as "vakro:" plus the product id, not as the bare id.
  EXPECT_TRUE(vakro.seen_apps.contains("vakro:daduded"));
  EXPECT_TRUE(vakro.seen_apps.contains("vakro:vuzidoz"));

  // A later start: the flag is already set, so the stored set must come through untouched. Filling
  // it again would hide the fact that products other than raded have not been seen.
  settings::Settings later = settings::default_settings();
  later.vakro.seen_initialized = true;
  later.vakro.seen_apps = {"vakro:raded"};
  StateFixture second(later);
  EXPECT_EQ(second.app.settings.vakro.seen_apps, (std::set<std::string>{"vakro:raded"}));
}

TEST(BuildLauncherApp, EmptyCatalogueGivesNoRows) {
  // Static storage keeps the record valid for anything that still points into it after the test
  // body has ended.
  static const catalog::Brand empty{};  // without the signed-channel flag, so it stays in force
  // This must come before the fixture, whose constructor builds the rows from the brand in force.
  catalog::install_brand(empty);
  StateFixture fixture;
  EXPECT_TRUE(fixture.app.apps.empty());
  // With no products there is nothing to mark, so the flag stays false and a later start that does
  // have a catalogue still counts as the first run.
  EXPECT_FALSE(fixture.app.settings.vakro.seen_initialized);
}

struct PlatformCase {
  std::string_view name;
  backend::PlatformBytes bytes;  // as the host gives them
  // Empty when the host's system byte gives no platform that can be used.
  std::optional<model::PlatformOs> platform;
  model::PlatformArch variant;
};

class HostPlatform : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(HostPlatform, TheHostsBytesBecomeThePlatform) {
  const PlatformCase& c = GetParam();
  FakeFrameContext context;
  auto host = std::make_unique<FakeHost>();
  // Set while the test still owns the host; the move below leaves this pointer null.
  host->platform = c.bytes;
  // The lookup answers every name with nothing, so variables set on the machine running the test
  // cannot influence the result.
  const LauncherApp app = build_launcher_app(context, std::move(host), settings::default_settings(),
                                             [](std::string_view) { return std::optional<std::string>(); });
  EXPECT_EQ(app.platform_index, c.platform);
  EXPECT_EQ(app.platform_variant, c.variant);
}

// The system and the architecture are judged separately. In UnknownSystem the value 7 matches no
// known system, so the platform becomes empty, yet X86 is still carried over; NothingInstallable
// likewise keeps Arm64 beside an empty system.
INSTANTIATE_TEST_SUITE_P(
    Table, HostPlatform,
    ::testing::Values(PlatformCase{"WindowsX64", {}, model::PlatformOs::Windows, model::PlatformArch::X64},
                      PlatformCase{"LinuxArm64",
                                   {model::PlatformOs::Linux, model::PlatformArch::Arm64},
                                   model::PlatformOs::Linux,
                                   model::PlatformArch::Arm64},
                      PlatformCase{"NothingInstallable",
                                   {std::nullopt, model::PlatformArch::Arm64},
                                   std::nullopt,
                                   model::PlatformArch::Arm64},
                      PlatformCase{"UnknownSystem",
                                   {static_cast<model::PlatformOs>(7), model::PlatformArch::X86},
                                   std::nullopt,
                                   model::PlatformArch::X86}),
    row_name<PlatformCase>);

TEST(ReleaseSourceOf, OnlyTheTwoSourceBytesNameASource) {
  EXPECT_EQ(release_source_of(0), ReleaseSource::FeedService);
  EXPECT_EQ(release_source_of(1), ReleaseSource::ReleasePage);
  // 2 and 3 lie just past the last valid byte and 255 is the largest one. The unary plus promotes
  // the byte to int, so a failure prints a number instead of a character.
  for (const std::uint8_t other : {2, 3, 255})
    EXPECT_EQ(release_source_of(other), ReleaseSource::Neither) << +other;
}

struct UnsignedCase {
  std::string_view name;
  // Empty means the variable is not set, which is a different input from being set to some text.
  std::optional<std::string_view> value;
  bool allowed;
};

class AllowUnsigned : public ::testing::TestWithParam<UnsignedCase> {};

TEST_P(AllowUnsigned, OnlyTheExactOneAllows) {
  const UnsignedCase& c = GetParam();
  FakeFrameContext context;
  const LauncherApp app =
      build_launcher_app(context, std::make_unique<FakeHost>(), settings::default_settings(),
                         [&c](std::string_view name) -> std::optional<std::string> {
                           // Answers for this one name alone. If the builder asked for a different
                           // name, it would get nothing and the row "One" would fail.
                           if (name != "VEZUZORARI_ALLOW_UNSIGNED" || !c.value) return std::nullopt;
                           return std::string(*c.value);
                         });
  EXPECT_EQ(app.allow_unsigned, c.allowed);
}

// The value is compared as text, neither trimmed nor parsed: "1 " and "01" are refused although
// both could be read as one. The byte 0xFF can never occur in valid UTF-8 and must simply count as
// not allowed.
INSTANTIATE_TEST_SUITE_P(
    Table, AllowUnsigned,
    ::testing::Values(UnsignedCase{"One", "1", true}, UnsignedCase{"OneAndBlank", "1 ", false},
                      UnsignedCase{"True", "true", false}, UnsignedCase{"ZeroOne", "01", false},
                      UnsignedCase{"Unset", std::nullopt, false}, UnsignedCase{"NotUtf8", "\xff", false}),
    row_name<UnsignedCase>);

TEST(BuildLauncherApp, DetectedJapaneseWithoutItsFontFallsBackToTheOtherFonts) {
  test_support::Environment environment;
  // Set before the state is built, because the language is detected during the build. The
  // territory and encoding are dropped: "ja_JP.UTF-8" ends up as the language "ja".
  environment.set("BRUSVORN_LAUNCHER_LOCALE", "ja_JP.UTF-8");
  FakeFrameContext context;
  context.cjk_font_found = false;
  const LauncherApp app =
      build_launcher_app(context, std::make_unique<FakeHost>(), settings::default_settings());
  // The size and the pointer are asserted first, since the next steps take the front element and
  // dereference it.
  ASSERT_EQ(context.font_installs.size(), 1u);
  ASSERT_NE(context.font_installs.front(), nullptr);
  EXPECT_EQ(context.font_installs.front()->code, "ja");
  // The fonts were requested for Japanese, but the context reported no CJK font, so no language is
  // recorded as having one.
  EXPECT_EQ(app.cjk_font_language, nullptr);
}

TEST(BuildLauncherApp, ChosenChineseWithItsFontKeepsTheLanguage) {
  settings::Settings chosen = settings::default_settings();
  // Deliberately in the wrong case: the code is matched regardless of case and resolves to the
  // listed language, whose own spelling is "zh-CN".
  chosen.language = "ZH-cn";
  StateFixture fixture(chosen);
  ASSERT_NE(fixture.app.cjk_font_language, nullptr);
  EXPECT_EQ(fixture.app.cjk_font_language->code, "zh-CN");

  settings::Settings english = settings::default_settings();
  english.language = "en";
  StateFixture other(english);
  EXPECT_EQ(other.app.cjk_font_language, nullptr);
  // English still causes one font installation; it just leaves no CJK language behind. The
  // comparison is by pointer, so the entry must be the shared English record itself.
  EXPECT_EQ(other.context.font_installs, (std::vector<const text::Language*>{&text::english()}));
}

TEST(Toasts, ErrorsLastEightSecondsOthersFourAndAHalf) {
  StateFixture fixture;
  // Expiry is the context's time plus the lifetime: 10 + 8 = 18 for the error and 10 + 4.5 = 14.5
  // for the other. These values are exact in binary, so comparing doubles for equality is sound.
  fixture.context.time = 10.0;
  push_toast(fixture.app, fixture.context, "failed", true);
  push_toast_str(fixture.app, fixture.context, "done", false);
  EXPECT_EQ(fixture.app.toasts, (std::vector<Toast>{{"failed", 18.0, true}, {"done", 14.5, false}}));
}

TEST(Toasts, AFifthToastDropsTheOldest) {
  StateFixture fixture;
  for (const std::string_view text : {"1", "2", "3", "4", "5"})
    push_toast_str(fixture.app, fixture.context, text, false);
  // Five pushes leave "2" to "5". The size is asserted first because front and back need a list
  // that is not empty.
  ASSERT_EQ(fixture.app.toasts.size(), kMaxToasts);
  EXPECT_EQ(fixture.app.toasts.front().text, "2");
  EXPECT_EQ(fixture.app.toasts.back().text, "5");
}

}  // namespace
}  // namespace vakro::ui::state

namespace vakro::ui::state {
namespace {

// The address is built from the name, so a test can tell from a download address which asset was
// picked.
catalog::Asset launcher_file(std::string name) {
  return {name, 1, "https://dl.example/" + name, std::nullopt};
}

// The launcher's own builds are picked with the offer and again when the
// machine changes; the presenters read them rather than pick.
TEST(LauncherBuilds, FollowTheOfferAndTheMachine) {
  StateFixture fixture;  // Windows x64
  LauncherApp& app = fixture.app;
  const catalog::KnownProduct& launcher = catalog::current_brand().launcher;
  catalog::Release release = release_of("0.5.0", 0);
  // Positions matter, since the picks are indices into this list. On Windows x64 the install pick
  // is the VakroLauncher msi at 1 and the download pick is the vezuzorari msi at 2.
  release.assets = {launcher_file("VakroLauncher-0.5.0-linux-x86_64.deb"),
                    launcher_file("VakroLauncher-0.5.0-windows-x64.msi"),
                    launcher_file("vezuzorari-0.5.0-windows-x64.msi"),
                    launcher_file("vezuzorari-0.5.0-linux-x86_64.deb")};
  app.offer_launcher_update(launcher, release);
  EXPECT_EQ(app.launcher_builds.install, 1u);
  EXPECT_EQ(app.launcher_builds.download, 2u);

  // A new offer with the files in another order.
  catalog::Release next = release_of("0.6.0", 0);
  // Now 0 is the vezuzorari msi, 1 the VakroLauncher msi and 2 the VakroLauncher deb. An index
  // kept from the previous offer would point at the wrong file.
  next.assets = {release.assets[2], release.assets[1], release.assets[0]};
  app.offer_launcher_update(launcher, next);
  EXPECT_EQ(app.launcher_builds.install, 1u);
  EXPECT_EQ(app.launcher_builds.download, 0u);

  // No new offer is made here; changing the machine alone must pick again from the offer already
  // held. This list has no vezuzorari deb, so the download pick becomes empty while install moves
  // to 2.
  app.set_build_machine({model::PlatformOs::Linux, model::PlatformArch::X64});
  EXPECT_EQ(app.launcher_builds.install, 2u);
  EXPECT_EQ(app.launcher_builds.download, std::nullopt);
  app.set_build_machine({std::nullopt, model::PlatformArch::X64});
  EXPECT_EQ(app.launcher_builds.install, std::nullopt);

  // Windows is restored first, so that the empty picks below come from the withdrawn offer and not
  // from a machine without a system.
  app.set_build_machine({model::PlatformOs::Windows, model::PlatformArch::X64});
  app.offer_launcher_update(launcher, std::nullopt);
  EXPECT_FALSE(app.launcher_update);
  EXPECT_EQ(app.launcher_builds, LauncherBuilds{});

  // What the dialog offers is the kept file, not one picked afresh.
  app.offer_launcher_update(launcher, release);
  // Index 0 is the Linux deb, which a fresh pick for this Windows machine would not choose. Seeing
  // its address in the view proves that the kept index was read.
  app.launcher_builds.download = 0;
  const LauncherUpdateView view = launcher_update_view(current_view(), app, release);
  EXPECT_EQ(view.download, "https://dl.example/VakroLauncher-0.5.0-linux-x86_64.deb");
  // An older offer the dialog still shows is picked for itself.
  EXPECT_EQ(launcher_update_view(current_view(), app, next).download,
            "https://dl.example/vezuzorari-0.5.0-windows-x64.msi");
}

}  // namespace
}  // namespace vakro::ui::state
